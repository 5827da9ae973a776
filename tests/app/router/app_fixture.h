#pragma once

#include "app/app_root.h"
#include "app/router/session_kind.h"
#include "core/state/notifier.h"
#include "core/state/provider_scope.h"
#include "support/fake_time.h"

#include <QTemporaryDir>
#include <memory>

namespace ravolin {
class AppRouter;
class PlaceholderPage;
} // namespace ravolin

namespace ravolin::test {

// The session that the tests drive in place of the session controller.
class TestSession final : public Notifier<SessionKind> {
public:
    SessionKind build() override { return SessionKind::loading; }
    void set(SessionKind kind) { setState(kind); }
};

inline const NotifierProvider<TestSession> testSessionProvider{"testSessionProvider"};

// The whole app view in a window of the given size, on fake time, with the session
// given; the window is shown and active, so the desktop's back actions reach it.
class AppFixture {
public:
    explicit AppFixture(SessionKind session, QSize size = {900, 700}, bool dark = false);
    ~AppFixture();

    QWidget& window() { return *m_scope; }
    AppRoot& root() { return *m_root; }
    AppRouter& router();
    FakeTime& time() { return m_time; }

    void setSession(SessionKind kind);
    void go(const QString& location);
    void push(const QString& location);
    // Runs what the last step queued: rebuilds, and the deletion of closed pages.
    void settle();

    // The placeholder page of screenName that shows; null when none shows.
    PlaceholderPage* shown(const QString& screenName);
    // The placeholder page of screenName, shown or not; null when it does not exist.
    PlaceholderPage* existing(const QString& screenName);

    // A click where a user would click: on whatever the window shows at position.
    void clickAt(QPoint position);
    void pressEscape();

private:
    QTemporaryDir m_dir;
    FakeTime m_time;
    std::unique_ptr<ProviderScope> m_scope;
    AppRoot* m_root = nullptr;
};

// Where screenshots of this suite go.
QString screenshotPath(const QString& name);

} // namespace ravolin::test
