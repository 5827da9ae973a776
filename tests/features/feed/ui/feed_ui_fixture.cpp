/*
 * Drives a screen in a real window against the test backend. A test opens the window first, since
 * clicks, waits and settling all go through it. Input is sent as mouse events, and waiting
 * alternates between settling the window and checking a condition. Sample posts and photos are
 * built without any request.
 */
#include "features/feed/ui/feed_ui_fixture.h"

#include "posts/posts_area.h"
#include "media/media_area.h"
#include "support/wait_until.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace ravolin::test {

using namespace Qt::StringLiterals;

// The window goes first, while the base fixture's backend and time still stand.
FeedUiFixture::~FeedUiFixture() {
    window.reset();
}

PeopleWindow& FeedUiFixture::openWindow(PeopleLook look, std::vector<Override> overrides) {
    std::vector<Override> all = appOverrides(me);
    for (Override& extra : overrides) {
        all.push_back(std::move(extra));
    }
    // The new window is built before the assignment destroys the old one.
    window = std::make_unique<PeopleWindow>(std::move(all), time, look);
    return *window;
}

bool FeedUiFixture::click(const QString& key) {
    QWidget* target = shown(key);
    if (!target || !target->isEnabled()) {
        return false;
    }
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    settle();
    return true;
}

bool FeedUiFixture::waitFor(const std::function<bool()>& condition) {
    return waitUntil([&] {
        window->settle();
        return condition();
    });
}

qint64 FeedUiFixture::addPhotoPost(const testbackend::SeededUser& author, int count, const QString& text) {
    const auto photos = signIn(author);
    QList<testbackend::PostUpload> media;
    for (int i = 0; i < count; ++i) {
        // Photos of their own colours, so that a screenshot tells them apart.
        const QColor colour = QColor::fromHsv((i * 47 + int(author.id) * 90) % 360, 120, 210);
        // Each photo takes two uploads of one colour, in different sizes.
        media.append(testbackend::PostUpload{uploadPhoto(*photos, colour, QSize(320, 240)), uploadPhoto(*photos, colour)});
    }
    return backend.posts().addPost(
        testbackend::NewPost{author.id, text.isEmpty() ? std::nullopt : std::optional<QString>(text), u"FRIENDS"_s, media});
}

Post samplePost(qint64 id, qint64 authorId) {
    return Post::fromJson(postJson(id, authorId));
}

// The second link's id adds a "t", so "p" gives "pt".
PostMedia samplePhoto(const QString& id) {
    const Timestamp later = Timestamp::fromDateTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    return PostMedia{PostMediaKind::image, MediaLink{id, u"http://127.0.0.1:1/"_s + id, later},
                     MediaLink{id + u"t"_s, u"http://127.0.0.1:1/"_s + id + u"t"_s, later}, std::nullopt};
}

} // namespace ravolin::test
