#pragma once

#include "core/state/override.h"
#include "core/state/provider_scope.h"
#include "features/auth/data/session_controller.h"
#include "features/calls/accessible_navigation.h"
#include "features/calls/group_call_overlay_source.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>
#include <memory>
#include <vector>

namespace ravolin::test {

// A camera's picture that reads as a person in front of a wall, for screenshots.
QImage cameraPicture(QColor wall, QColor shirt, QSize size = {1280, 720});

// A session that is signed in as user 1 from the start.
class SignedInSession final : public SessionController {
public:
    SessionState build() override;
};

// The desktop's screen reader setting as the test fixes it.
class FixedAccessibleNavigation final : public AccessibleNavigationNotifier {
public:
    explicit FixedAccessibleNavigation(bool on) : m_on(on) {}
    bool build() override { return m_on; }

private:
    bool m_on;
};

// The group call as the overlay sees it, set by the test. Its views are plain widgets
// named as the group call's own ("groupIncomingCall", "groupCallScreen"); its return bar
// ("groupCallReturnBar") shows the screen again when clicked.
class StandInGroupCall final : public GroupCallOverlaySource {
public:
    GroupCallPhase phase() const override { return m_phase; }
    bool screenHidden() const override { return m_hidden; }
    CallKind kind() const override { return CallKind::voice; }
    QString roomName() const override { return QStringLiteral("Hikers"); }
    QString starterName() const override { return QStringLiteral("Ann"); }
    void setAccessibleNavigation(bool on) override { accessibleNavigation = on; }
    QWidget* createIncomingView(QWidget* parent) override;
    QWidget* createCallView(QWidget* parent) override;
    QWidget* createReturnBar(QWidget* parent) override;

    void set(GroupCallPhase phase, bool hidden = false);

    bool accessibleNavigation = false;

private:
    GroupCallPhase m_phase = GroupCallPhase::idle;
    bool m_hidden = false;
};

// A shown window as the app root gives its screens: a provider scope on the test's
// overrides, a theme and the texts of one language. The widget under test fills it.
class CallUiHost {
public:
    struct Options {
        bool mongolian = false;
        bool dark = false;
        QSize size{420, 760};
        std::vector<Override> overrides;
    };

    explicit CallUiHost(Options options);
    ~CallUiHost();

    ProviderContainer& container() { return m_scope->container(); }
    // The parent for the widget under test, below the theme and the texts.
    QWidget& root() { return *m_root; }
    QWidget& window() { return *m_scope; }
    // Makes widget fill the window.
    void show(QWidget* widget);

    // The visible widget named key, or null.
    template <typename W = QWidget>
    W* shown(const QString& key) {
        for (W* widget : m_scope->findChildren<W*>(key)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // Clicks the visible widget named key in its middle; false when there is none.
    bool click(const QString& key);
    // Runs what is queued: posted events, microtasks, deletions.
    void settle();
    // Saves the window under the screenshot folder; answers the path.
    QString screenshot(const QString& name);

private:
    std::unique_ptr<ProviderScope> m_scope;
    QWidget* m_root;
};

// A look the screenshots are taken in, with its part of the file name ("1280x800-dark-mn").
struct ScreenshotLook {
    CallUiHost::Options options;
    QString name;
};
// Both window sizes (1280 x 800 and 420 x 600), both themes and both languages, each
// with the overrides given.
QList<ScreenshotLook> screenshotLooks(const std::vector<Override>& overrides);

} // namespace ravolin::test
