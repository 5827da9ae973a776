// The rows a profile shows of a user's post list (recent posts, photos and videos), on
// the list as the test backend pages it.
#include "core/async/cancel_token.h"
#include "core/ui/empty_state.h"
#include "core/ui/load_more_error_row.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_media_tile.h"
#include "features/media/media_uploader.h"
#include "features/people/people_fixture.h"
#include "features/people/people_window.h"
#include "features/people/ui/profile_post_rows.h"
#include "features/people/ui/profile_sections.h"
#include "features/people/ui/user_profile_screen.h"
#include "core/ui/themed_text.h"
#include "posts/posts_area.h"

#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

// One window, signed in as me, serves a whole test. The helpers put rows into it and add data to
// the backend, and a test that goes through several cases deletes its rows before the next one.
class ProfilePostRowsTest : public PeopleFixture {
protected:
    ProfilePostRowsTest() { window = std::make_unique<PeopleWindow>(overrides({signedInAsMe()}), time); }
    // The window goes first, while the other members still exist: the rows' see-all callbacks hold
    // this object and count in seeAll.
    ~ProfilePostRowsTest() override { window.reset(); }

    // One photo of mine as the backend keeps it; posts may share it.
    QString photo() {
        // The photo is uploaded on the first call only; the id it got is kept and handed out from
        // then on, so a post with many photos costs one upload.
        if (m_photo.isEmpty()) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(0x3A, 0x8F, 0x6B));
            QBuffer jpeg;
            jpeg.open(QIODevice::WriteOnly);
            image.save(&jpeg, "JPEG");
            // The upload goes through the window's own container and so as the signed-in user. The
            // size passed along is that of the image painted above.
            m_photo = runTask(window->container().read(mediaUploaderProvider)->uploadJpegBytes(jpeg.data(), 64, 48, CancelToken()));
        }
        return m_photo;
    }

    // A post of author's (me unless given) with count photos; posts added later come
    // first in the list.
    qint64 addPost(int count, std::optional<qint64> author = std::nullopt) {
        // With count 0 the list stays empty and photo() is never called, so a post without media
        // uploads nothing. Otherwise each entry names the same photo twice.
        QList<testbackend::PostUpload> media;
        for (int i = 0; i < count; ++i) {
            media.append(testbackend::PostUpload{photo(), photo()});
        }
        return backend.posts().addPost(testbackend::NewPost{author.value_or(me.id), u"Post"_s, u"FRIENDS"_s, media});
    }

    // A friend of mine with no post yet, for one case of a table.
    qint64 newFriend() {
        // The counter runs through the whole test and gives each friend an address and a name of
        // their own: the first call makes "Friend 1", the second "Friend 2".
        const int n = ++m_friends;
        const qint64 id = backend.addUser(testbackend::NewUser{u"friend%1@example.test"_s.arg(n), {}, u"Friend %1"_s.arg(n)}).id;
        backend.people().befriend(me.id, id);
        return id;
    }

    ProfilePostRows* place(ProfilePostRows* rows) {
        window->add(rows);
        return rows;
    }

    // Without a limit this is the whole grid, with one it is the preview, and without a user it
    // shows my posts. A click on "See all" only counts up seeAll, so a test can tell that the
    // callback ran.
    ProfilePostRows* mediaRows(std::optional<int> limit = std::nullopt, std::optional<qint64> user = std::nullopt) {
        return place(buildProfileMediaGrid(window->container(), emptyView(u"profileNoMedia"_s), user.value_or(me.id), limit,
                                           [this] { ++seeAll; }));
    }

    ProfilePostRows* postRows(std::optional<int> limit = std::nullopt, std::optional<qint64> user = std::nullopt) {
        return place(buildProfileRecentPosts(window->container(), emptyView(u"profileNoPosts"_s), user.value_or(me.id), limit,
                                             [this] { ++seeAll; }));
    }

    // Returns a function that builds the view, not the view itself, so the rows can make one when
    // they need it. The key is captured by value because the function outlives this call; it
    // becomes the object name that window->shows() looks for.
    static std::function<QWidget*()> emptyView(const QString& key) {
        return [key] {
            auto* empty = new EmptyState(AppIcon::info, u"Nothing"_s);
            empty->setObjectName(key);
            return empty;
        };
    }

    // Until the user's list has loaded (or failed) and the rows show it.
    bool loaded(std::optional<qint64> user = std::nullopt) {
        // The rows under test have to start the load. Reading a list that does not exist yet would
        // create it here, so the wait first asks whether it exists and reads it only then.
        const qint64 id = user.value_or(me.id);
        return window->waitFor([&] {
            if (!window->container().exists(postsPageProvider(id))) {
                return false;
            }
            const AsyncValue<PostsPage> list = window->container().read(postsPageProvider(id));
            // An error counts as done even if the list is marked as loading at the same time. A
            // true result therefore does not mean that there are posts.
            return !list.isLoading() || list.hasError();
        });
    }

    // Counts the requests for my own posts only; reads of a friend's list do not show up here.
    int postReads() const { return int(backend.received(u"/v1/users/"_s + QString::number(me.id) + u"/posts"_s).size()); }

    std::unique_ptr<PeopleWindow> window;
    int seeAll = 0;

private:
    QString m_photo;
    int m_friends = 0;
};

// Media made by hand for tests that need no backend. The id is also the end of the link, and the
// second link adds a "t" to both: "a" gives the ids "a" and "at".
PostMedia photoMedia(const QString& id) {
    const Timestamp later = Timestamp::fromDateTime(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC));
    return PostMedia{PostMediaKind::image, MediaLink{id, u"http://127.0.0.1:1/"_s + id, later},
                     MediaLink{id + u"t"_s, u"http://127.0.0.1:1/"_s + id + u"t"_s, later}, std::nullopt};
}

} // namespace

TEST(ProfileMediaItems, EachPostsMediaInOrderPostsWithoutMediaLeftOut) {
    Post first;
    first.id = 1;
    first.images = {photoMedia(u"a"_s), photoMedia(u"b"_s)};
    Post bare;
    bare.id = 2;
    Post last;
    last.id = 3;
    last.images = {photoMedia(u"c"_s)};
    const QList<ProfileMediaItem> items = profileMediaItems(PostList{first, bare, last});
    ASSERT_EQ(items.size(), 3);
    // Each pair is a post's id and the place of the medium within that post, which starts again at
    // 0 with every post. Post 1 gives (1, 0) and (1, 1), post 2 gives nothing, and post 3 gives
    // (3, 0).
    const QList<std::pair<qint64, int>> expected{{1, 0}, {1, 1}, {3, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::make_pair(items[i].first.id, items[i].second), expected[i]) << i;
    }
}

TEST_F(ProfilePostRowsTest, TheMediaPreviewShowsAtMostItsLimitAndSeeAllOnlyWhenThereIsMore) {
    struct Case {
        const char* name;
        QList<int> mediaPerPost;
        int pageSize;
        int tiles;
        bool seeAll;
    };
    // The limit is 7 in every case. 4 + 3 photos fit exactly, so there is nothing more to see; 4 +
    // 4 leave one out. In the third case only 3 of 4 posts are on the first page: the limit is not
    // reached, yet the page to come is reason enough for "See all".
    const Case cases[] = {
        {"exactly seven, one page", {4, 3}, 10, 7, false},
        {"eight, one page", {4, 4}, 10, 7, true},
        {"three and a page to come", {1, 1, 1, 1}, 3, 3, true},
        {"one", {1}, 10, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new friend for each case starts with an empty list, so posts and loaded pages of the
        // case before cannot change the number of tiles.
        const qint64 user = newFriend();
        // Set before the rows are built, because they start the first read and its page must
        // already have this size.
        backend.posts().setPageSize(c.pageSize);
        for (const int count : c.mediaPerPost) {
            addPost(count, user);
        }
        ProfilePostRows* rows = mediaRows(7, user);
        ASSERT_TRUE(loaded(user));
        window->settle();
        ASSERT_NE(rows->grid(), nullptr);
        EXPECT_EQ(rows->grid()->tiles().size(), c.tiles);
        ASSERT_NE(rows->sectionTitle(), nullptr);
        EXPECT_EQ(rows->sectionTitle()->titleLabel()->text(), u"Photos and videos"_s);
        EXPECT_EQ(rows->sectionTitle()->seeAllButton() != nullptr, c.seeAll);
        // A preview never pages by itself.
        EXPECT_FALSE(rows->loadMoreRow() && rows->loadMoreRow()->isVisible());
        if (c.seeAll) {
            rows->sectionTitle()->seeAllButton()->click();
            EXPECT_EQ(seeAll, 1);
            // The counter belongs to the fixture, so it goes back to 0 for the next case that
            // expects exactly one click.
            seeAll = 0;
        }
        delete rows;
        window->settle();
    }
}

TEST_F(ProfilePostRowsTest, TheWholeGridLabelsEachTileByItsPlaceAndEndsInTheNextPagesRow) {
    // Two posts to a page, newest first: the first page holds the last post with 1 photo and newer
    // with 2, which makes 3 tiles. The post called older waits on the second page.
    backend.posts().setPageSize(2);
    const qint64 older = addPost(1);
    const qint64 newer = addPost(2);
    addPost(1);
    ProfilePostRows* rows = mediaRows();
    ASSERT_TRUE(loaded());
    window->settle();
    ASSERT_NE(rows->grid(), nullptr);
    const QList<ProfileMediaTile*> tiles = rows->grid()->tiles();
    ASSERT_EQ(tiles.size(), 3);
    // tiles[0] belongs to the newest post, so newer starts at place 1. The object name holds the
    // post's id and the place within the post, while the accessible name counts through the whole
    // grid.
    EXPECT_EQ(tiles[1]->objectName(), u"profileMedia-%1-0"_s.arg(newer));
    EXPECT_EQ(tiles[2]->objectName(), u"profileMedia-%1-1"_s.arg(newer));
    EXPECT_EQ(tiles[2]->accessibleName(), u"Photo 3 of 3"_s);
    // No "See all" without a limit: the grid grows page by page.
    EXPECT_EQ(rows->sectionTitle()->seeAllButton(), nullptr);
    ASSERT_NE(rows->loadMoreRow(), nullptr);
    EXPECT_TRUE(rows->loadMoreRow()->isVisible());

    // The next page is asked for on the list itself, not through the row, which shows that the
    // grid follows the list whoever makes it grow.
    runTask(window->container().read(postsPageProvider(me.id).notifier()).loadMore());
    window->settle();
    ASSERT_EQ(rows->grid()->tiles().size(), 4);
    // The tiles of the first page stay, their labels follow the new total.
    EXPECT_EQ(rows->grid()->tiles()[2], tiles[2]);
    EXPECT_EQ(tiles[2]->accessibleName(), u"Photo 3 of 4"_s);
    EXPECT_EQ(rows->grid()->tiles()[3]->objectName(), u"profileMedia-%1-0"_s.arg(older));
}

TEST_F(ProfilePostRowsTest, TheGridPutsTheFirstItemAloneWideAndTheOthersTwoToARow) {
    for (const int count : {1, 4}) {
        SCOPED_TRACE(count);
        // This grid stands alone, outside the window's rows, so the geometry checked below depends
        // on its own layout only.
        ProfileMediaGrid grid(window->container());
        QList<ProfileMediaItem> items;
        Post post;
        post.id = 9;
        for (int i = 0; i < count; ++i) {
            post.images.append(photoMedia(u"m%1"_s.arg(i)));
        }
        // A second loop, because each item holds its own copy of the post: the post must have all
        // its images before the first copy is made.
        for (int i = 0; i < count; ++i) {
            items.append({post, i});
        }
        grid.setItems(items);
        // The height is asked for after setItems, since it depends on the number of tiles: 204 for
        // one, 586 for four.
        grid.resize(448, grid.heightForWidth(448));
        grid.show();
        window->settle();
        const QList<ProfileMediaTile*> tiles = grid.tiles();
        ASSERT_EQ(tiles.size(), count);
        // 448 / 2.2, one wide tile across.
        EXPECT_EQ(tiles[0]->geometry(), QRect(0, 0, 448, 204));
        if (count == 1) {
            EXPECT_EQ(grid.heightForWidth(448), 204);
            continue;
        }
        // Halves of 220 with 8 between them, 220 / 1.2 high, rows 8 apart.
        EXPECT_EQ(tiles[1]->geometry(), QRect(0, 212, 220, 183));
        // The second column starts at 220 + 8 = 228. The first pair's top is 204 + 8 = 212, and
        // the next row's is 212 + 183 + 8 = 403.
        EXPECT_EQ(tiles[2]->geometry(), QRect(228, 212, 220, 183));
        EXPECT_EQ(tiles[3]->geometry(), QRect(0, 403, 220, 183));
        // The last row's second half stays empty.
        EXPECT_EQ(grid.heightForWidth(448), 586);
        // The point lies right of 228 and between 403 and 586, where a fifth tile would be.
        EXPECT_EQ(grid.childAt(300, 450), nullptr);
    }
}

TEST_F(ProfilePostRowsTest, TheRecentPostsPreviewShowsTwoAndSeeAllOnlyWhenMoreAreThere) {
    struct Case {
        int posts;
        bool seeAll;
    };
    // The limit is 2: two posts just fit, a third is left out and brings "See all". Both cases
    // show two cards.
    for (const Case c : {Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.posts);
        const qint64 user = newFriend();
        for (int i = 0; i < c.posts; ++i) {
            addPost(0, user);
        }
        ProfilePostRows* rows = postRows(2, user);
        ASSERT_TRUE(loaded(user));
        window->settle();
        EXPECT_EQ(rows->cards().size(), 2);
        ASSERT_NE(rows->sectionTitle(), nullptr);
        EXPECT_EQ(rows->sectionTitle()->titleLabel()->text(), u"Recent posts"_s);
        EXPECT_EQ(rows->sectionTitle()->seeAllButton() != nullptr, c.seeAll);
        delete rows;
        window->settle();
    }

    // Without a limit: no title, every card, the next page's row.
    for (int i = 0; i < 3; ++i) {
        addPost(0);
    }
    ProfilePostRows* rows = postRows();
    ASSERT_TRUE(loaded());
    window->settle();
    EXPECT_EQ(rows->sectionTitle(), nullptr);
    EXPECT_EQ(rows->cards().size(), 3);
    EXPECT_TRUE(rows->loadMoreRow() && rows->loadMoreRow()->isVisible());
}

TEST_F(ProfilePostRowsTest, NothingToShowIsTheEmptyViewOnlyOnceTheListHasEnded) {
    // One post to a page and two posts without photos, so the first page gives the grid nothing
    // while the list still goes on.
    backend.posts().setPageSize(1);
    addPost(0);
    addPost(0);
    // Posts without media: the grid has nothing yet, but a page is still to come.
    ProfilePostRows* media = mediaRows(7);
    ASSERT_TRUE(loaded());
    window->settle();
    EXPECT_FALSE(window->shows(u"profileNoMedia"_s));
    ASSERT_NE(media->loadMoreRow(), nullptr);
    EXPECT_TRUE(media->loadMoreRow()->isVisible());
    EXPECT_EQ(media->grid(), nullptr);

    // Every page read: the list ended without media.
    auto& list = window->container().read(postsPageProvider(me.id).notifier());
    runTask(list.loadMore());
    // The first call brings the second post. The second call reaches the end even if the backend
    // follows a full last page with an empty one.
    runTask(list.loadMore());
    window->settle();
    EXPECT_TRUE(window->shows(u"profileNoMedia"_s));
    EXPECT_FALSE(media->loadMoreRow()->isVisible());
    delete media;

    // A friend without posts has a list that ends at once, so the empty view comes without paging,
    // and the section title stays away with it.
    const qint64 quiet = newFriend();
    postRows(2, quiet);
    ASSERT_TRUE(loaded(quiet));
    window->settle();
    EXPECT_TRUE(window->shows(u"profileNoPosts"_s));
    EXPECT_FALSE(window->shows(u"profileSectionTitle"_s));
}

TEST_F(ProfilePostRowsTest, AFailedListShowsItsErrorAndTryAgainLoadsItAnew) {
    addPost(1);
    // The fault has to be in place before the rows are built, because they start the read that is
    // to fail. It is used up by that one request, so the retry gets a normal answer.
    backend.failNext(testbackend::Fault::failing(u"/v1/users/"_s + QString::number(me.id) + u"/posts"_s, 500, u"INTERNAL"_s));
    ProfilePostRows* rows = mediaRows(7);
    ASSERT_TRUE(window->waitFor([&] { return window->shows(u"profileListError"_s); }));
    EXPECT_FALSE(window->shows(u"profileListLoading"_s));
    EXPECT_EQ(window->findShown<ProfileListError>(u"profileListError"_s)->message()->text(), u"Something went wrong. Please try again."_s);
    // Counted after the failure and compared after the retry, so that one tap is shown to cause
    // exactly one new request.
    const int reads = postReads();

    window->tap(u"postsRetry"_s);
    ASSERT_TRUE(window->waitFor([&] { return rows->grid() && rows->grid()->isVisible(); }));
    EXPECT_EQ(postReads(), reads + 1);
    EXPECT_FALSE(window->shows(u"profileListError"_s));
    EXPECT_EQ(rows->grid()->tiles().size(), 1);
}

TEST_F(ProfilePostRowsTest, TheProfilePageShowsEveryPostAndPhotoOnItsTabsWithItsOwnEmptyTexts) {
    const qint64 quiet = newFriend();
    addPost(2);
    addPost(0);
    auto* own = new UserProfileScreen({.userId = me.id}, window->root());
    window->add(own);
    // The rows are looked up anew on each try, as the page may not have built them yet when the
    // wait begins.
    ASSERT_TRUE(window->waitFor([&] { return own->findChild<ProfilePostRows*>() && own->findChild<ProfilePostRows*>()->cards().size() == 2; }));
    EXPECT_EQ(own->findChild<ProfilePostRows*>()->sectionTitle(), nullptr);
    own->selectTab(ProfileTab::media);
    ASSERT_TRUE(window->waitFor([&] {
        // Looked up by name, because the post rows of the other tab have the same type.
        auto* rows = own->findChild<ProfilePostRows*>(u"profileMediaRows"_s);
        return rows && rows->grid() && rows->grid()->tiles().size() == 2;
    }));
    // The first page goes before the second is opened, so the searches by key below can only find
    // the friend's page.
    delete own;

    // A friend without posts.
    auto* page = new UserProfileScreen({.userId = quiet}, window->root());
    window->add(page);
    ASSERT_TRUE(window->waitFor([&] { return window->shows(u"profileNoPosts"_s); }));
    EXPECT_EQ(window->findShown<EmptyState>(u"profileNoPosts"_s)->titleLabel()->text(), u"No posts yet"_s);
}
