/*
 * Checks avatars from their plain helpers up to the widgets that load photos. The helpers for
 * initials, colour pairs and sizes are tested through tables of cases, and the widgets through a
 * test host that supplies theme and texts. Photo loads are asynchronous: a test sets a photo, lets
 * the load settle, and then looks at the shown picture. The decoded picture is shared between
 * loads of the same source and cap, which is what lets a test wait for a load that the avatar
 * started itself.
 */
#include "core/async/microtask.h"
#include "core/async/run_task.h"
#include "core/theme/app_palette.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/resized_image_provider.h"
#include "core/ui/test_images.h"
#include "core/ui/ui_test_host.h"
#include "core/ui/user_avatar.h"

#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace ravolin;
using namespace ravolin::test;

namespace {

// Runs the event loop until the avatar's photo load has settled one way or the other.
void settlePhoto(const std::shared_ptr<const ImageSource>& source, int cap) {
    // Waits on a second load with the same source and cap, which shares its result with the
    // avatar's own, so the cap has to be the avatar's size. A failed load throws here and is
    // swallowed, because some tests want the failure. The drain afterwards lets the avatar take in
    // the outcome before the test looks at it.
    try {
        runTask(ResizedImageProvider(source, cap).load().wait());
    } catch (...) {
    }
    drainMicrotasks();
}

} // namespace

// Spaces, hyphens, dots and underscores part words, and leading punctuation or signs such as $ and
// ^ are skipped, though an emoji counts as a character. A single word gives its first two
// characters, so "delta" becomes DE. Characters are whole user-visible ones: an e with a combining
// accent stays together, and so does a thumb with its skin tone. A name with nothing usable gives
// a question mark.
TEST(AvatarInitials, TakesFirstCharactersOfTheFirstTwoWords) {
    struct Case {
        QString name;
        QString initials;
    };
    const Case cases[] = {
        {QStringLiteral("Alpha Beta Gamma"), QStringLiteral("AB")},
        {QStringLiteral("delta"), QStringLiteral("DE")},
        {QStringLiteral("x"), QStringLiteral("X")},
        {QStringLiteral("(echo) foxtrot"), QStringLiteral("EF")},
        {QStringLiteral("golf-hotel india"), QStringLiteral("GH")},
        {QStringLiteral("kilo.lima"), QStringLiteral("KL")},
        {QStringLiteral("mike_november"), QStringLiteral("MN")},
        {QStringLiteral("  oscar \t papa  "), QStringLiteral("OP")},
        {QStringLiteral("$quebec +romeo"), QStringLiteral("QR")},
        {QStringLiteral("^sierra"), QStringLiteral("SI")},
        {QStringLiteral("Бат-Эрдэнэ"), QStringLiteral("БЭ")},
        {QStringLiteral("émile zola"), QStringLiteral("ÉZ")},
        {QStringLiteral("e\u0301cole"), QStringLiteral("E\u0301C")},
        {QStringLiteral("👍🏽tango"), QStringLiteral("👍🏽T")},
        {QStringLiteral("🙂 uniform"), QStringLiteral("🙂U")},
        {QStringLiteral("... !!! ---"), QStringLiteral("?")},
        {QString(), QStringLiteral("?")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(avatarInitials(c.name), c.initials) << c.name.toStdString();
    }
}

TEST(AvatarColours, PickAPairByColourNumberNeverNegatively) {
    const AppPalette& palette = AppPalette::light();
    struct Case {
        qint64 number;
        int pair;
    };
    // With five pairs the number wraps modulo 5, and a negative remainder is moved up by 5: -1
    // gives 4. The smallest 64-bit number leaves a remainder of -3 and so gives 2; it is in the
    // table because it has no positive counterpart, so negating it would overflow.
    const Case cases[] = {{0, 0}, {4, 4}, {5, 0}, {7, 2}, {-1, 4}, {-5, 0}, {std::numeric_limits<qint64>::min(), 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(avatarColorsFor(palette, c.number), palette.avatarColors[c.pair]) << c.number;
    }
}

TEST(AvatarMetrics, InitialsAndOnlineDotScaleWithTheSize) {
    struct Case {
        qreal size;
        int initials;
        int dot;
    };
    // The dot stops growing at 15, which holds at both 78 and 100, while the initials go on from
    // 21 to 28.
    const Case cases[] = {{30, 9, 8}, {39, 11, 10}, {43, 12, 11}, {78, 21, 15}, {100, 28, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(avatarInitialsPixelSize(c.size), c.initials) << c.size;
        EXPECT_EQ(onlineDotDiameter(c.size), c.dot) << c.size;
    }
}

TEST(UserAvatar, TakesTapsInA48PixelSquareOnlyWithAnAction) {
    UiTestHost host;
    auto* avatar = new UserAvatar(3, QStringLiteral("Alpha Beta"), 30, &host.root());
    EXPECT_EQ(avatar->size(), QSize(30, 30));

    int taps = 0;
    avatar->setOnTap([&] { ++taps; });
    host.root().show();
    // The action widens the widget to the tap size but leaves the circle at 30, centred with (48 -
    // 30) / 2 = 9 pixels around it. Both clicks below land in that outer ring, near opposite
    // corners.
    EXPECT_EQ(avatar->size(), QSize(48, 48));
    const QWidget* circle = avatar->findChild<QWidget*>(QStringLiteral("avatarCircle"));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->geometry(), QRect(9, 9, 30, 30));
    QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(46, 46));
    EXPECT_EQ(taps, 2);
}

TEST(UserAvatar, PlacesTheOnlineDotByTheSize) {
    UiTestHost host;
    // Neither avatar has a tap action, so the widget is exactly as large as its circle and the
    // dot's position can be worked out from the size alone.
    auto* small = new UserAvatar(1, QStringLiteral("a"), 43, &host.root());
    auto* large = new UserAvatar(1, QStringLiteral("a"), 78, &host.root());
    small->setOnline(true);
    large->setOnline(true);
    host.root().show();
    const QWidget* smallDot = small->findChild<QWidget*>(QStringLiteral("onlineDot"));
    const QWidget* largeDot = large->findChild<QWidget*>(QStringLiteral("onlineDot"));
    ASSERT_TRUE(smallDot && largeDot);
    EXPECT_TRUE(smallDot->isVisible());
    // 1 px above the circle's bottom; at its right edge, or 4 px in from 78 px on.
    EXPECT_EQ(smallDot->geometry(), QRect(43 - 11, 43 - 1 - 11, 11, 11));
    EXPECT_EQ(largeDot->geometry(), QRect(78 - 4 - 15, 78 - 1 - 15, 15, 15));
    EXPECT_EQ(smallDot->accessibleName(), QStringLiteral("Online"));

    // The dot exists already, so its name has to follow the change of language without being built
    // again.
    host.texts().setTexts(mongolianTexts());
    EXPECT_EQ(smallDot->accessibleName(), QStringLiteral("Онлайн"));
    small->setOnline(false);
    EXPECT_FALSE(smallDot->isVisible());
}

TEST(UserAvatar, ShowsThePhotoDecodedAtItsSizeAndKeepsInitialsWhenItFails) {
    UiTestHost host;
    auto* avatar = new UserAvatar(1, QStringLiteral("Alpha"), 43, &host.root());
    host.root().show();
    auto photo = std::make_shared<BytesImageSource>(QStringLiteral("wide"), pngBytes(400, 200));
    avatar->setPhoto(photo);
    settlePhoto(photo, 43);
    ASSERT_NE(avatar->shownPicture(), nullptr);
    // The cap applies to the shorter side: 200 becomes 43, and 400 shrinks by the same ratio to
    // 86.
    EXPECT_EQ(avatar->shownPicture()->size(), QSize(86, 43));

    // Two ways to fail: here the source itself gives no bytes, and further down the bytes arrive
    // but can't be decoded. The wide photo was showing until now, so a null picture also proves
    // that a failed replacement removes it.
    auto failing = std::make_shared<FailingImageSource>();
    avatar->setPhoto(failing);
    settlePhoto(failing, 43);
    EXPECT_EQ(avatar->shownPicture(), nullptr);

    auto garbage = std::make_shared<BytesImageSource>(QStringLiteral("garbage"), QByteArray("not a picture"));
    avatar->setPhoto(garbage);
    settlePhoto(garbage, 43);
    EXPECT_EQ(avatar->shownPicture(), nullptr);
}

TEST(UserAvatar, KeepsThePreviousPhotoUntilTheNewOneArrivesAndIgnoresOvertakenLoads) {
    UiTestHost host;
    auto* avatar = new UserAvatar(1, QStringLiteral("Alpha"), 40, &host.root());
    host.root().show();
    auto first = std::make_shared<BytesImageSource>(QStringLiteral("first"), pngBytes(40, 40, Qt::red));
    avatar->setPhoto(first);
    settlePhoto(first, 40);
    const QImage* firstPicture = avatar->shownPicture();
    ASSERT_NE(firstPicture, nullptr);

    auto slow = std::make_shared<GatedImageSource>(QStringLiteral("slow"));
    avatar->setPhoto(slow);
    // Draining is as far as this can go. Settling the load would wait for bytes that don't come
    // until the gate is opened below.
    drainMicrotasks();
    EXPECT_EQ(avatar->shownPicture(), firstPicture);

    auto quick = std::make_shared<BytesImageSource>(QStringLiteral("quick"), pngBytes(40, 40, Qt::green));
    avatar->setPhoto(quick);
    settlePhoto(quick, 40);
    ASSERT_NE(avatar->shownPicture(), nullptr);
    EXPECT_EQ(avatar->shownPicture()->pixelColor(0, 0), QColor(Qt::green));

    // The overtaken load finishes late and must not replace the newer photo.
    slow->open(pngBytes(40, 40, Qt::blue));
    settlePhoto(slow, 40);
    EXPECT_EQ(avatar->shownPicture()->pixelColor(0, 0), QColor(Qt::green));
}

TEST(ResizedImageProvider, CapsTheShorterSideAndNeverEnlarges) {
    struct Case {
        QSize full;
        QSize target;
    };
    // The shorter side is brought down to 96 and the longer one follows: 4000 * 96 / 3000 = 128.
    // The longer side has no limit of its own, so 1 by 5000 stays as it is. Rounding is to the
    // nearest pixel: 10000 * 96 / 97 is about 9896.9 and gives 9897.
    const Case cases[] = {
        {{4000, 3000}, {128, 96}},
        {{3000, 4000}, {96, 128}},
        {{50, 80}, {50, 80}},
        {{1, 5000}, {1, 5000}},
        {{96, 96}, {96, 96}},
        {{10000, 97}, {9897, 96}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResizedImageProvider::targetSize(c.full, 96), c.target) << c.full.width() << "x" << c.full.height();
    }
    EXPECT_EQ(ResizedImageProvider::decode(pngBytes(400, 300), 96).size(), QSize(128, 96));
    EXPECT_TRUE(ResizedImageProvider::decode(QByteArray("junk"), 96).isNull());
}

TEST(ResizedImageProvider, SharesOneDecodeWhileHeldAndDropsItAfter) {
    // Lets work left from earlier tests finish first, since the cache count is shared by the whole
    // process and serves as the baseline.
    drainMicrotasks();
    const int before = ResizedImageProvider::cachedCount();
    auto source = std::make_shared<BytesImageSource>(QStringLiteral("shared"), pngBytes(300, 300));
    auto first = runTask(ResizedImageProvider(source, 60).load().wait());
    auto second = runTask(ResizedImageProvider(source, 60).load().wait());
    EXPECT_EQ(first.get(), second.get());
    auto otherCap = runTask(ResizedImageProvider(source, 30).load().wait());
    EXPECT_NE(first.get(), otherCap.get());
    // Two entries for three loads: caps 60 and 30 are kept apart, and the repeated 60 adds
    // nothing.
    EXPECT_EQ(ResizedImageProvider::cachedCount(), before + 2);

    // The source stays alive here, so it is the held pictures that keep the entries, not the
    // source.
    first.reset();
    second.reset();
    otherCap.reset();
    drainMicrotasks();
    EXPECT_EQ(ResizedImageProvider::cachedCount(), before);
}

namespace {

// Answers with a fixed picture and notes each request in order, so a test can tell which address
// and key were asked for and how often.
class RecordingMediaCache final : public CachedImageLoader {
public:
    QCoro::Task<QByteArray> fetch(const QUrl& url, const QString& cacheKey) override {
        fetches.append({url, cacheKey});
        co_return pngBytes(50, 50);
    }
    QList<QPair<QUrl, QString>> fetches;
};

} // namespace

TEST(ProfileAvatar, LoadsTheMediaItemByItsIdNotItsSignedAddress) {
    UiTestHost host;
    auto cache = std::make_shared<RecordingMediaCache>();
    auto* avatar = new ProfileAvatar(cache, 7, QStringLiteral("Alpha"), 39, &host.root());
    host.root().show();
    avatar->setPhotoLink(QStringLiteral("42"), QUrl(QStringLiteral("https://media.example/42?sig=a")));
    // The avatar builds its image source itself, so the source is taken from it. The single fetch
    // counted next shows that waiting joined the avatar's load and didn't start another.
    settlePhoto(avatar->photo(), 39);
    ASSERT_EQ(cache->fetches.size(), 1);
    EXPECT_EQ(cache->fetches.front().second, QStringLiteral("media:42"));
    EXPECT_EQ(cache->fetches.front().first, QUrl(QStringLiteral("https://media.example/42?sig=a")));
    EXPECT_NE(avatar->shownPicture(), nullptr);

    // A renewed signature of the same picture loads nothing again.
    avatar->setPhotoLink(QStringLiteral("42"), QUrl(QStringLiteral("https://media.example/42?sig=b")));
    // Gives a wrongly started load the chance to reach the cache before the count is checked.
    drainMicrotasks();
    EXPECT_EQ(cache->fetches.size(), 1);

    avatar->setPhotoLink(QString(), QUrl());
    EXPECT_EQ(avatar->shownPicture(), nullptr);
}
