#pragma once

#include "core/async/completer.h"
#include "core/l10n/app_localizations.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "core/ui/navigation.h"
#include "core/ui/snack_bar_host.h"
#include "features/media/media_cache_manager.h"
#include "support/app_look.h"
#include "support/fake_time.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <any>
#include <gtest/gtest.h>
#include <memory>

namespace ravolin::test {

// The window's language, theme and size.
struct PeopleLook {
    bool mongolian = false;
    bool dark = false;
    QSize size{420, 760};

    // "<screen>-<light|dark>-<en|mn>", the name of a screenshot in this look.
    QString name(const QString& screen) const {
        return screen + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")) + (mongolian ? QStringLiteral("-mn") : QStringLiteral("-en"));
    }
};

// A shown window as the app gives its screens: a provider scope over the given overrides
// plus the navigation (recorded) and the media cache that screens read, the app's look,
// a theme, the texts of one language and a snack bar host on fake time. Screens are made
// with root() as their parent and go in with add().
class PeopleWindow {
public:
    PeopleWindow(std::vector<Override> overrides, std::shared_ptr<FakeTime> time, PeopleLook look = {}) : m_time(std::move(time)) {
        installAppLook();
        overrides.push_back(navigationProvider.overrideWithValue(
            Navigation{[this](const QString& to) { navigations << QStringLiteral("go ") + to; },
                       [this](const QString& to) { navigations << QStringLiteral("push ") + to; },
                       [this] {
                           navigations << QStringLiteral("pop");
                           return true;
                       },
                       [] { return true; },
                       [this] { return location; },
                       [this](const QString& to, std::any extra) {
                           navigations << QStringLiteral("go ") + to;
                           extras << extra;
                       },
                       [this](const QString& to, std::any extra) {
                           navigations << QStringLiteral("push ") + to;
                           extras << extra;
                           pushedPages << Completer<void>();
                           return pushedPages.last().future();
                       }}));
        overrides.push_back(mediaCacheManagerProvider.overrideWithValue(std::make_shared<MediaCacheManager>(m_media.path(), m_time, m_time)));
        m_scope = std::make_unique<ProviderScope>(overrides);
        m_root = new QWidget;
        m_root->setAutoFillBackground(true);
        new ThemeScope(m_root, look.dark ? AppTheme::dark() : AppTheme::light());
        std::shared_ptr<const AppLocalizations> texts;
        if (look.mongolian) {
            texts = std::make_shared<AppLocalizationsMn>();
        } else {
            texts = std::make_shared<AppLocalizationsEn>();
        }
        new LocalizationsScope(m_root, texts);
        m_column = new QVBoxLayout(m_root);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        m_scope->setChild(m_root);
        m_snacks = new SnackBarHost(m_scope.get(), *m_time);
        m_scope->resize(look.size);
        m_scope->show();
        settle();
    }

    ProviderContainer& container() { return m_scope->container(); }
    QWidget* root() { return m_root; }
    void add(QWidget* widget, int stretch = 1) {
        m_column->addWidget(widget, stretch);
        settle();
    }
    SnackBarHost& snacks() { return *m_snacks; }

    template <typename W = QWidget>
    W* find(const QString& key) {
        return m_scope->findChild<W*>(key);
    }
    // The child with key that shows, else the first with key; null when none has it.
    template <typename W = QWidget>
    W* findShown(const QString& key) {
        for (W* widget : m_scope->findChildren<W*>(key)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return find<W>(key);
    }
    // Clicks the child with key (the one that shows, where several have it) in its middle.
    void tap(const QString& key) {
        QWidget* target = findShown(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
    // Whether the child with key shows.
    bool shows(const QString& key) {
        QWidget* widget = findShown(key);
        return widget && widget->isVisible();
    }
    // Runs until condition holds, settling what is queued in between (held answers come
    // when a test moves fake time).
    bool waitFor(const std::function<bool()>& condition) {
        return waitUntil([&] {
            settle();
            return condition();
        });
    }
    // Runs what is queued: microtasks, rebuilds, layouts, repaints.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            m_time->settle();
            QCoreApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // Saves the window under the screenshot folder; answers the path.
    QString screenshot(const QString& name) {
        settle();
        const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        m_scope->grab().save(path);
        return path;
    }

    QStringList navigations;
    // Where the navigation says the user is.
    QString location = QStringLiteral("/home/feed");
    // The objects the navigations brought along, in order.
    QList<std::any> extras;
    // One for each page pushed with an object: completing it closes that page.
    QList<Completer<void>> pushedPages;

private:
    std::shared_ptr<FakeTime> m_time;
    QTemporaryDir m_media;
    std::unique_ptr<ProviderScope> m_scope;
    QWidget* m_root;
    QVBoxLayout* m_column;
    SnackBarHost* m_snacks;
};

} // namespace ravolin::test
