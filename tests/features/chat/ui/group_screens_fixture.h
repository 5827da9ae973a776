#pragma once

#include "core/async/time_providers.h"
#include "core/state/provider_scope.h"
#include "core/ui/navigation.h"
#include "features/chat/chat_repository_fixture.h"
#include "features/chat/data/chat_repository_provider.h"
#include "features/chat/ui/attach_ui_host.h"
#include "features/media/media_pickers.h"
#include "features/media/media_uploader.h"
#include "people/people_area.h"

#include <QBuffer>
#include <QImage>
#include <optional>

namespace ravolin::test {

// The photo picker of the group screens: answers the photo it holds, nothing (the user
// cancelled), or its failure; counts the picks and remembers the titles it was given.
class FakeCropPicker final : public PhotoCropPicker {
public:
    QCoro::Task<std::optional<JpegImage>> pickAndCrop(QString title) override {
        titles << title;
        if (failure) {
            std::rethrow_exception(failure);
        }
        // A copy: QCoro moves from a named value it is given.
        co_return std::optional<JpegImage>(photo);
    }

    // A square JPEG of side px in one colour.
    static JpegImage square(int side, QColor color) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        return JpegImage::fromBytes(bytes);
    }

    std::optional<JpegImage> photo;
    std::exception_ptr failure;
    QStringList titles;
};

// The group screens on a signed-in user's real chat repository against the test
// backend, in a shown window with the app's look: "me" with the peer Bo, and Cy and Di,
// all three friends of mine. Pages the screens go to are recorded, not shown.
class GroupScreensFixture : public ChatRepositoryFixture {
protected:
    GroupScreensFixture() {
        cy = backend.addUser(testbackend::NewUser{QStringLiteral("cy@example.test"), {}, QStringLiteral("Cy")});
        di = backend.addUser(testbackend::NewUser{QStringLiteral("di@example.test"), {}, QStringLiteral("Di")});
        for (const qint64 id : {peer.id, cy.id, di.id}) {
            backend.people().befriend(me.id, id);
        }
    }

    ~GroupScreensFixture() override {
        delete scope;
        host.reset();
    }

    // Shows the window (signed in: the repository connected and synced).
    void open(bool mongolian = false, bool dark = false, QSize size = {420, 820}) {
        if (!repository) {
            connectAndSync();
        }
        host.emplace(mongolian, dark, size);
        scope = new ProviderScope(overrides(), &host->window());
        host->add(scope, 1);
    }

    // Shows page in the window, in place of the one before.
    template <typename Page, typename... Arguments>
    Page* show(Arguments&&... arguments) {
        auto* page = new Page(std::forward<Arguments>(arguments)..., scope);
        scope->setChild(page);
        host->settle();
        return page;
    }

    std::vector<Override> overrides() {
        return {
            apiClientProvider.overrideWithValue(client),
            chatRepositoryProvider.overrideWithValue(repository),
            chatsApiProvider.overrideWithValue(std::make_shared<ChatsApi>(client, time)),
            mediaUploaderProvider.overrideWithValue(
                std::make_shared<MediaUploader>(client, std::make_shared<MediaHttpClient>(time, time), false)),
            photoCropPickerProvider.overrideWithValue(std::static_pointer_cast<PhotoCropPicker>(picker)),
            clockProvider.overrideWithValue(std::static_pointer_cast<Clock>(time)),
            timerFactoryProvider.overrideWithValue(std::static_pointer_cast<TimerFactory>(time)),
            navigationProvider.overrideWithValue(Navigation{[this](const QString& to) { locations << to; },
                                                            [this](const QString& to) { locations << QStringLiteral("push ") + to; }}),
        };
    }

    // A group of mine with Bo and Cy, known to the repository.
    qint64 makeGroup(const QString& name = QStringLiteral("Hikers")) {
        if (!repository) {
            connectAndSync();
        }
        const qint64 roomId = backend.chatRooms().createGroup(name, me.id, {peer.id, cy.id});
        backend.chatSockets().postSystemLine(roomId, me.id, QStringLiteral("created"), {});
        waitFor([&] { return storedRoom(roomId).has_value(); });
        settleQueue();
        return roomId;
    }

    // Runs the event loop with fake time until condition holds, then lets the screens
    // take the turn that follows it (their rebuilds).
    bool until(const std::function<bool()>& condition) {
        const bool held = waitFor([&] {
            host->settle();
            return condition();
        });
        host->settle();
        return held;
    }

    template <typename W = QWidget>
    W* find(const QString& key) {
        return host->find<W>(key);
    }

    testbackend::SeededUser cy;
    testbackend::SeededUser di;
    std::optional<AttachUiHost> host;
    ProviderScope* scope = nullptr;
    std::shared_ptr<FakeCropPicker> picker = std::make_shared<FakeCropPicker>();
    QStringList locations;
};

} // namespace ravolin::test
