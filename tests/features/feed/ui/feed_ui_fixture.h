#pragma once

#include "features/feed/feed_fixture.h"
#include "features/media/media_pickers.h"
#include "features/people/people_window.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>

namespace ravolin::test {

// The feed's screens against the test backend: my app (the fixture's "me", friends with
// Bo) in a shown window of its own, on the fixture's fake time.
class FeedUiFixture : public FeedFixture {
protected:
    ~FeedUiFixture() override;

    // Opens my app's window in look (English, light, 420 x 760 unless given), with
    // overrides after the app's own.
    PeopleWindow& openWindow(PeopleLook look = {}, std::vector<Override> overrides = {});
    ProviderContainer& providers() { return window->container(); }

    // Puts screen into the window; it is the window's until the window goes.
    template <typename Screen>
    Screen* place(Screen* screen) {
        window->add(screen);
        return screen;
    }

    // The visible widget named key (an objectName), of type W; null when none shows.
    template <typename W = QWidget>
    W* shown(const QString& key) const {
        for (W* widget : window->root()->window()->findChildren<W*>(key)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }
    // Clicks the visible widget named key in its middle; false when none shows or it is a
    // disabled button.
    bool click(const QString& key);
    // Runs the event loop (real requests to the backend) until condition holds.
    bool waitFor(const std::function<bool()>& condition);
    void settle() { window->settle(); }

    // A post of mine or a friend's with count photos, each uploaded by its author as the
    // backend keeps media: the post's id.
    qint64 addPhotoPost(const testbackend::SeededUser& author, int count, const QString& text = {});

    std::unique_ptr<PeopleWindow> window;
};

// The photos a user chose in the open dialog, the same on every pick.
class PickedPhotos final : public PostPhotoPicker {
public:
    QCoro::Task<std::optional<QString>> takePhoto() override { co_return std::nullopt; }
    // A copy: the list stays for the next pick.
    QCoro::Task<QStringList> pickPhotos(int) override { co_return QStringList(paths); }

    QStringList paths;
};

// A post of author as the backend would answer it, for cards shown without a request.
Post samplePost(qint64 id, qint64 authorId);
// A photo of a post, with links under the given ids.
PostMedia samplePhoto(const QString& id);

} // namespace ravolin::test
