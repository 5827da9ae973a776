#pragma once

#include "chat_screen_fixture.h"
#include "core/settings/settings_providers.h"
#include "core/ui/modal_sheet.h"
#include "features/chat/ui/chat_room_media.h"
#include "features/chat/ui/composer_attachments.h"
#include "features/chat/ui/device_capabilities.h"
#include "features/media/desktop_file_dialog.h"
#include "features/media/media_folders.h"
#include "features/media/media_http_client.h"

#include <QImage>

namespace ravolin::test {

// The open dialog of the desktop, answering with the files the test chose.
class ChosenFiles final : public FileDialog {
public:
    QCoro::Task<QStringList> openFiles(OpenFilesRequest) override { co_return answers.isEmpty() ? QStringList() : answers.takeFirst(); }
    QList<QStringList> answers;
};

// Two people on the test backend, each with a repository of their own and, when opened,
// the room on their own window with the app's real media parts: pickers over the open
// dialog, the preparer, the upload pump, the chat files store and the media cache, on
// fake time.
class ChatPeopleFixture : public ChatScreenFixture {
protected:
    // pingsOnRealTime: for tests that move fake time on by minutes while both are online.
    explicit ChatPeopleFixture(bool pingsOnRealTime = false) {
        socketOnRealTime = pingsOnRealTime;
        for (const char* folder : {"files", "peer_outbox", "peer_databases", "tmp", "my_files", "peer_files"}) {
            QDir(dir.path()).mkpath(QLatin1StringView(folder));
        }
        connectAndSync();
        // The peer's own databases, as on another computer.
        const QString databases = dir.filePath(QStringLiteral("peer_databases"));
        peerHolder = ChatDatabaseFactory{std::make_shared<DatabaseFactory>(), [databases]() -> QCoro::Task<QString> { co_return databases; }};
        peerStore = runTask(ChatStore::open(peerHolder, peer.id, dir.filePath(QStringLiteral("peer_outbox"))));
        peerRepository = std::make_shared<ChatRepository>(
            setupFor(peer.id, signedInClient(peer.id, peerSecure), peerStore, dir.filePath(QStringLiteral("peer_outbox"))));
        const int handshakes = backend.chatSockets().readySockets();
        peerRepository->resume();
        EXPECT_TRUE(waitFor([&] { return backend.chatSockets().readySockets() > handshakes && peerRepository->isOnline(); }));

    }

    // My window in look, and the room in it.
    void openMyRoom(Look look = {}) {
        openMyWindow(look);
        myRoom = openRoom(directRoom);
    }
    // The peer's window, beside mine, and the room in it.
    void openPeerRoom(Look look = {}) {
        openPeerWindow(look);
        peerRoom = openRoom(peerWindow, directRoom);
    }
    // The windows alone, for screens of the test's choice.
    void openMyWindow(Look look = {}) { openWindow(look, overridesFor(outbox(), dir.filePath(QStringLiteral("my_files")), dialog)); }
    void openPeerWindow(Look look = {}) {
        peerWindow = makeWindow(peerRepository, look,
                                overridesFor(dir.filePath(QStringLiteral("peer_outbox")), dir.filePath(QStringLiteral("peer_files")),
                                             std::make_shared<ChosenFiles>()));
        peerWindow.scope->move(1000, 0);
    }

    ~ChatPeopleFixture() override {
        peerWindow.scope.reset();
        runTask(peerRepository->dispose().wait());
        runTask(peerStore->close());
    }

    std::vector<Override> overridesFor(const QString& userOutbox, const QString& files, std::shared_ptr<FileDialog> openDialog) {
        return {
            fileDialogProvider.overrideWithValue(std::move(openDialog)),
            outboxDirectoryProvider.overrideWithValue(fixedFolderGetter(userOutbox)),
            privateTemporaryFolderProvider.overrideWithValue(fixedFolderGetter(dir.filePath(QStringLiteral("tmp")))),
            chatFilesDirectoryProvider.overrideWithValue(fixedFolderGetter(files)),
            mediaHttpClientProvider.overrideWithValue(std::make_shared<MediaHttpClient>(time, time)),
            // The desktop: no camera.
            deviceCapabilitiesProvider.overrideWithValue(DeviceCapabilities{false, false, false, false}),
        };
    }

    // A file of the user's own, picked in place.
    QString usersFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("files/") + name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString usersPhoto(const QString& name, const QColor& color) {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir.filePath(QStringLiteral("files/") + name);
        EXPECT_TRUE(image.save(path, "JPEG"));
        return path;
    }

    // Clicks key in room's window, or the sheet's entry of key.
    void click(QWidget* window, const QString& key) {
        QWidget* target = nullptr;
        for (QWidget* found : window->findChildren<QWidget*>(key)) {
            if (found->isVisible()) {
                target = found;
            }
        }
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        settle();
    }
    // Picks paths through the Attach button's entry and waits until they are prepared.
    void attach(const QString& entry, const QStringList& paths, int expected) {
        dialog->answers << paths;
        click(scope.get(), QStringLiteral("attach"));
        ASSERT_TRUE(waitFor([&] { return ModalSheet::current(myRoom) != nullptr; }));
        click(ModalSheet::current(myRoom), entry);
        ASSERT_TRUE(waitFor([&] { return myRoom->media()->attachments().attachments().size() == expected; }));
    }
    // Clicks the point of room's message list.
    void clickList(ChatRoomScreen* room, const QPointF& point) {
        QTest::mouseClick(room->messageList()->viewport(), Qt::LeftButton, {}, point.toPoint());
        settle();
    }
    // The peer's received message with an attachment of kind.
    std::optional<ChatMessage> received(ChatMediaKind kind) {
        for (const ChatMessage& message : peerRoom->messages()) {
            if (!message.media.isEmpty() && message.media.first().kind == kind) {
                return message;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<ChosenFiles> dialog = std::make_shared<ChosenFiles>();
    std::shared_ptr<MemorySecureStore> peerSecure = std::make_shared<MemorySecureStore>();
    ChatDatabaseFactory peerHolder;
    std::shared_ptr<ChatStore> peerStore;
    std::shared_ptr<ChatRepository> peerRepository;
    ChatWindow peerWindow;
    ChatRoomScreen* myRoom = nullptr;
    ChatRoomScreen* peerRoom = nullptr;
};

} // namespace ravolin::test
