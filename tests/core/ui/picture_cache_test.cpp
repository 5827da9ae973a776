/*
 * Drives PictureCache with pictures from memory, from a gate and from a failing source, and checks
 * what it returns, how often it reports and what trimming keeps. A first request yields null and
 * starts a load that ends only once the event loop has run, so the tests wait for the callback's
 * count before they ask again. Requests also set the order of use that trimming goes by.
 */
#include "core/ui/picture_cache.h"
#include "support/wait_until.h"
#include "test_images.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;

TEST(PictureCache, LoadsEachPictureOnceAtItsSizeAndTellsWhenItArrives) {
    int loaded = 0;
    PictureCache cache([&] { ++loaded; });
    auto gated = std::make_shared<GatedImageSource>(QStringLiteral("gated"));
    EXPECT_EQ(cache.picture(gated, 40), nullptr);
    // Asking again while it loads starts nothing new.
    EXPECT_EQ(cache.picture(gated, 40), nullptr);
    gated->open(pngBytes(200, 100));
    ASSERT_TRUE(waitUntil([&] { return loaded == 1; }));
    const QImage* picture = cache.picture(gated, 40);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->height(), 40);

    // Another drawn size is another picture.
    EXPECT_EQ(cache.picture(std::make_shared<BytesImageSource>(QStringLiteral("gated"), pngBytes(200, 100)), 80), nullptr);
    ASSERT_TRUE(waitUntil([&] { return loaded == 2; }));
    EXPECT_EQ(cache.size(), 2);
}

TEST(PictureCache, AFailedPictureIsToldOnceAndNotAskedForAgainUntilTrimmed) {
    int loaded = 0;
    int failures = 0;
    PictureCache cache([&] { ++loaded; });
    auto failing = std::make_shared<FailingImageSource>();
    EXPECT_EQ(cache.picture(failing, 40, [&] { ++failures; }), nullptr);
    ASSERT_TRUE(waitUntil([&] { return loaded == 1; }));
    EXPECT_EQ(cache.picture(failing, 40, [&] { ++failures; }), nullptr);
    // Gives a wrongly started second load the chance to finish, which would raise either count.
    QCoreApplication::processEvents();
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(loaded, 1);

    // Trimming keeps what still loads and drops the rest.
    auto gated = std::make_shared<GatedImageSource>(QStringLiteral("slow"));
    cache.picture(gated, 40);
    // Even with a limit of 0 the slow load stays, so the size is 1: the failed entry went, the
    // running one did not.
    cache.trim(0);
    EXPECT_EQ(cache.size(), 1);
    gated->open(pngBytes(10, 10));
    ASSERT_TRUE(waitUntil([&] { return loaded == 2; }));
    EXPECT_NE(cache.picture(gated, 40), nullptr);
}

TEST(PictureCache, ALoadStillRunningWhenTheCacheGoesEndsQuietly) {
    auto gated = std::make_shared<GatedImageSource>(QStringLiteral("late"));
    int loaded = 0;
    {
        PictureCache cache([&] { ++loaded; });
        cache.picture(gated, 40);
    }
    gated->open(pngBytes(10, 10));
    // The load resumes with its cache gone. The counter lives outside the block, so a late
    // callback would show up as a count.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(loaded, 0);
}

TEST(PictureCache, TrimmingDropsThePicturesAskedForLeastRecently) {
    int loaded = 0;
    PictureCache cache([&] { ++loaded; });
    QList<std::shared_ptr<BytesImageSource>> sources;
    for (int i = 0; i < 4; ++i) {
        sources << std::make_shared<BytesImageSource>(QString::number(i), pngBytes(8, 8));
        cache.picture(sources.last(), 8);
    }
    ASSERT_TRUE(waitUntil([&] { return loaded == 4; }));
    // The first two are asked for again, as rows still in sight would be.
    cache.picture(sources[0], 8);
    cache.picture(sources[1], 8);
    // The order of last request is now 2, 3, 0, 1, so a limit of two drops pictures 2 and 3.
    cache.trim(2);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_NE(cache.picture(sources[0], 8), nullptr);
    EXPECT_NE(cache.picture(sources[1], 8), nullptr);
    EXPECT_EQ(cache.picture(sources[2], 8), nullptr);
}
