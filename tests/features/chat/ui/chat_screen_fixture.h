#pragma once

#include "features/chat/chat_repository_fixture.h"
#include "core/async/time_providers.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_scope.h"
#include "core/ui/navigation.h"
#include "core/ui/snack_bar_host.h"
#include "features/calls/call_providers.h"
#include "features/calls/group_calls_api.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/chat_room_screen.h"
#include "features/chat/ui/chats_tab_screen.h"
#include "features/media/media_cache_manager.h"
#include "support/app_look.h"

#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace ravolin::test {

// The chat screens over the real repository of ChatRepositoryFixture (the test backend
// over HTTP and the chat socket, a real SQLite store), in a shown window that carries the
// theme, the texts and a snack bar host as the app does. Navigation is recorded.
// The window's size, language and theme.
struct ChatScreenLook {
    QSize size{900, 760};
    bool mongolian = false;
    bool dark = false;
};

class ChatScreenFixture : public ChatRepositoryFixture {
protected:
    using Look = ChatScreenLook;

    ~ChatScreenFixture() override {
        scope.reset();
        if (repository) {
            settleQueue();
        }
    }

    // One user's window: the providers over that user's repository, the theme, the texts
    // and a snack bar host, with a column that screens are added to.
    struct ChatWindow {
        std::unique_ptr<ProviderScope> scope;
        QWidget* root = nullptr;
        QVBoxLayout* column = nullptr;
        SnackBarHost* snacks = nullptr;
    };
    using Window = ChatWindow;

    // extra: providers the features would put in.
    ChatWindow makeWindow(std::shared_ptr<ChatRepository> user, Look look = {}, std::vector<Override> extra = {}) {
        installAppLook();
        std::vector<Override> overrides{
            chatRepositoryProvider.overrideWithValue(std::move(user)),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
            navigationProvider.overrideWithValue(Navigation{[this](const QString& to) { navigations << QStringLiteral("go ") + to; },
                                                            [this](const QString& to) { navigations << QStringLiteral("push ") + to; },
                                                            {},
                                                            {},
                                                            {},
                                                            [this](const QString& to, std::any) { navigations << QStringLiteral("go ") + to; },
                                                            [this](const QString& to, std::any extra) {
                                                                navigations << QStringLiteral("push ") + to;
                                                                extras << extra;
                                                                return SharedFuture<void>();
                                                            }}),
            // No call runs here; tests set the call-active flag themselves.
            callControllerProvider.overrideWithValue(std::shared_ptr<CallController>()),
            // The room list reads the live group calls from the test backend, as "me".
            groupCallsApiProvider.overrideWithValue(std::static_pointer_cast<GroupCallsApi>(std::make_shared<RestGroupCallsApi>(client))),
            mediaCacheManagerProvider.overrideWithValue(
                std::make_shared<MediaCacheManager>(mediaFolder.path(), time, time)),
        };
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        ChatWindow made;
        made.scope = std::make_unique<ProviderScope>(overrides);
        made.root = new QWidget;
        new ThemeScope(made.root, look.dark ? AppTheme::dark() : AppTheme::light());
        new LocalizationsScope(made.root, look.mongolian ? std::shared_ptr<const AppLocalizations>(std::make_shared<AppLocalizationsMn>())
                                                         : std::shared_ptr<const AppLocalizations>(std::make_shared<AppLocalizationsEn>()));
        made.column = new QVBoxLayout(made.root);
        made.column->setContentsMargins(0, 0, 0, 0);
        made.scope->setChild(made.root);
        made.snacks = new SnackBarHost(made.scope.get(), *time);
        made.scope->resize(look.size);
        made.scope->show();
        settle();
        return made;
    }

    // Makes the window of "me"; the repository must exist.
    void openWindow(Look look = {}, std::vector<Override> extra = {}) {
        extra.insert(extra.begin(), extraOverrides.begin(), extraOverrides.end());
        ChatWindow made = makeWindow(repository, look, std::move(extra));
        scope = std::move(made.scope);
        root = made.root;
        column = made.column;
        snacks = made.snacks;
    }

    ChatRoomScreen* openRoom(qint64 roomId) { return openRoomIn(root, column, roomId); }
    ChatRoomScreen* openRoom(ChatWindow& window, qint64 roomId) { return openRoomIn(window.root, window.column, roomId); }

    ChatsTabScreen* openChatsTab() { return openChatsTabIn(root, column); }
    ChatsTabScreen* openChatsTab(ChatWindow& window) { return openChatsTabIn(window.root, window.column); }

    // Runs what is queued: microtasks, rebuilds, repaints.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            time->settle();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    template <typename T = QWidget>
    T* shown(const QString& key) {
        for (T* widget : scope->findChildren<T*>(key)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    // A message of sender on the backend that answers the message answeredId, at a time.
    testbackend::StoredChatMessage addReply(qint64 roomId, qint64 sender, const QString& text, const QString& clientId,
                                            const QString& answeredId, const QDateTime& at) {
        testbackend::NewChatMessage reply;
        reply.roomId = roomId;
        reply.senderId = sender;
        reply.text = text;
        reply.clientId = clientId;
        reply.replyToId = answeredId;
        reply.at = at;
        return backend.chatRooms().addMessage(reply);
    }

    // Saves the window under the screenshot folder; answers the path.
    QString screenshot(const QString& name) {
        settle();
        const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
        scope->grab().save(path);
        return path;
    }

    ChatRoomScreen* openRoomIn(QWidget* parent, QVBoxLayout* into, qint64 roomId) {
        auto* screen = new ChatRoomScreen(QString::number(roomId), parent);
        into->addWidget(screen);
        settle();
        waitFor([&] { return screen->room().has_value() || roomId == 0; });
        settle();
        return screen;
    }

    ChatsTabScreen* openChatsTabIn(QWidget* parent, QVBoxLayout* into) {
        auto* screen = new ChatsTabScreen(parent);
        into->addWidget(screen);
        settle();
        return screen;
    }

    QTemporaryDir mediaFolder;
    // What a test puts in place besides the window's own overrides.
    std::vector<Override> extraOverrides;
    std::unique_ptr<ProviderScope> scope;
    QWidget* root = nullptr;
    QVBoxLayout* column = nullptr;
    SnackBarHost* snacks = nullptr;
    QStringList navigations;
    // The objects the pushes brought along, in order.
    QList<std::any> extras;
};

} // namespace ravolin::test
