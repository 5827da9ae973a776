// The post page against the test backend: sending comments and replies, their limit,
// what stays typed, the comment menu and deletion, the post gone or hidden, and reloads.
#include "core/ui/app_lifecycle.h"
#include "core/ui/form_error_text.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/themed_text.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "features/feed/ui/feed_ui_fixture.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/painted_text.h"
#include "features/feed/ui/post_screen.h"
#include "posts/posts_area.h"

#include <QContextMenuEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ravolin::test {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using testbackend::Fault;

// Drives the post page as a user would, by typing, clicking and long-pressing named widgets, and
// checks the outcome in three places: what the page shows, what the providers hold and what the
// backend received or stored. Sending needs loaded comments, so most tests start with openLoaded.
// Loading and sending comments use the same path, so a fault meant for a sent comment is queued
// after the page has loaded, and one meant for the load before the page opens. Delayed answers
// wait until the test advances the clock.
class PostScreenTest : public FeedUiFixture {
protected:
    // Returns without waiting for anything to load, so a test can watch a load fail. An open
    // window is reused, which lets a test subscribe to the feed before the page exists.
    PostScreen* openPost(qint64 postId) {
        if (!window) {
            openWindow(PeopleLook{.size = QSize(600, 1200)});
        }
        auto* screen = place(new PostScreen(postId, window->root()));
        return screen;
    }

    PostScreen* openLoaded(qint64 postId) {
        PostScreen* screen = openPost(postId);
        // An EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one. If the wait fails, the test is marked failed but runs on.
        EXPECT_TRUE(waitFor([&] { return providers().read(postCommentsProvider(postId)).hasValue(); }));
        settle();
        return screen;
    }

    void type(const QString& text) {
        // Replaces the whole text and does not add to it, so a second call is like clearing the
        // box and typing anew.
        shown<QPlainTextEdit>(u"commentText"_s)->setPlainText(text);
        settle();
    }
    QString typed() { return shown<QPlainTextEdit>(u"commentText"_s)->toPlainText(); }
    bool sendEnabled() { return shown<RvIconButton>(u"sendComment"_s)->isEnabled(); }

    QList<QJsonObject> commentsSent(qint64 postId) const {
        QList<QJsonObject> bodies;
        // Loading the comments is a GET on this same path, so the method has to be checked to
        // leave just the sent ones, in the order they came in.
        for (const testbackend::ReceivedRequest& request : backend.received(u"/v1/posts/%1/comments"_s.arg(postId))) {
            if (request.method == u"POST"_s) {
                bodies << request.json();
            }
        }
        return bodies;
    }
    // Asks the backend afresh, so it tells what is stored there, while postCommentsProvider tells
    // what the page holds.
    QList<PostComment> commentsAt(qint64 postId) { return runTask(app->container->read(postsApiProvider)->comments(postId)); }
    QString shownError() {
        // No error line and an empty one both come back as an empty string, so tests can compare
        // without a null check.
        auto* line = shown<FormErrorText>(u"commentError"_s);
        return line ? line->text() : QString();
    }
    void longPress(const QString& key) {
        QWidget* item = shown(key);
        // Ends this helper but not the test that called it, so the caller goes on to its own
        // checks after a failure here.
        ASSERT_NE(item, nullptr) << key.toStdString();
        QContextMenuEvent press(QContextMenuEvent::Mouse, item->rect().center(), item->mapToGlobal(item->rect().center()));
        QCoreApplication::sendEvent(item, &press);
        settle();
    }
};

TEST_F(PostScreenTest, ACommentOf500CodePointsIsSentAnd501AreRefusedAndItGoesTrimmed) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    openLoaded(post);
    // 500 characters as the user sees them, 501 code points: an accent joins its letter.
    type(QString(499, u'a') + u"e\u0301"_s);
    // The button stays on above the limit; the refusal comes when it is pressed, and before
    // anything is sent.
    ASSERT_TRUE(sendEnabled());
    ASSERT_TRUE(click(u"sendComment"_s));
    EXPECT_EQ(shownError(), u"A comment can be at most 500 characters"_s);
    EXPECT_TRUE(commentsSent(post).isEmpty());
    // Editing the text takes the error away; the guard did not cool down.
    type(QString(500, u'b'));
    EXPECT_EQ(shownError(), QString());
    ASSERT_TRUE(click(u"sendComment"_s));
    // The box is emptied when the comment has gone through, so the next text is typed after that
    // and not while the first is still under way.
    ASSERT_TRUE(waitFor([&] { return typed().isEmpty(); }));
    type(u"  Short one \n"_s);
    ASSERT_TRUE(click(u"sendComment"_s));
    ASSERT_TRUE(waitFor([&] { return typed().isEmpty(); }));
    // The refused text is absent, the spaces and line break around the last one are gone, and
    // neither body has a replyToUserId because nobody was being answered.
    EXPECT_EQ(commentsSent(post), (QList<QJsonObject>{{{u"text"_s, QString(500, u'b')}}, {{u"text"_s, u"Short one"_s}}}));
}

TEST_F(PostScreenTest, ARepliesCarriesTheAnsweredUserAndOwnCommentsAnswerNobody) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    const qint64 bos = backend.posts().addComment(post, bo.id, u"From Bo"_s);
    const qint64 mine = backend.posts().addComment(post, me.id, u"From me"_s);
    openLoaded(post);
    // Tapping one's own comment does not start a reply, while the same tap on Bo's does.
    ASSERT_TRUE(click(u"comment-"_s + QString::number(mine)));
    EXPECT_EQ(shown(u"replyingTo"_s), nullptr);

    ASSERT_TRUE(click(u"comment-"_s + QString::number(bos)));
    ASSERT_NE(shown(u"replyingTo"_s), nullptr);
    EXPECT_EQ(shown<ThemedText>(u"replyingTo"_s)->text(), u"Reply to Bo"_s);
    ASSERT_TRUE(click(u"cancelReply"_s));
    EXPECT_EQ(shown(u"replyingTo"_s), nullptr);

    ASSERT_TRUE(click(u"comment-"_s + QString::number(bos)));
    type(u"Thanks"_s);
    ASSERT_TRUE(click(u"sendComment"_s));
    ASSERT_TRUE(waitFor([&] { return shown(u"replyingTo"_s) == nullptr; }));
    // A reply names the user it answers, not the comment: the body carries Bo's id although his
    // comment was tapped.
    EXPECT_EQ(commentsSent(post).at(0), (QJsonObject{{u"text"_s, u"Thanks"_s}, {u"replyToUserId"_s, bo.id}}));
    const QList<PostComment> now = commentsAt(post);
    // The two comments stored at the start and the reply, which comes last.
    ASSERT_EQ(now.size(), 3);
    EXPECT_EQ(now.last().replyTo->id, bo.id);
}

TEST_F(PostScreenTest, WhatIsTypedWhileACommentGoesStaysAndTheCommentIsListedLast) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    backend.posts().addComment(post, bo.id, u"First"_s);
    PostScreen* screen = openLoaded(post);
    // Queued after the page has loaded; before that, the GET for the comments would have used up
    // the delay.
    backend.failNext(Fault::delayed(u"/v1/posts/%1/comments"_s.arg(post), 1s));
    type(u"Going out"_s);
    ASSERT_TRUE(click(u"sendComment"_s));
    // The backend has the request but holds its answer, so what follows happens while the comment
    // is on its way.
    ASSERT_TRUE(waitFor([&] { return commentsSent(post).size() == 1; }));
    EXPECT_FALSE(sendEnabled());
    type(u"Typed meanwhile"_s);
    time->advance(1s);
    // The usual sign, an empty box, does not come here because the newer text stays in it. The
    // wait is for the list to grow from one to two.
    ASSERT_TRUE(waitFor([&] { return providers().read(postCommentsProvider(post)).value().size() == 2; }));
    settle();
    EXPECT_EQ(typed(), u"Typed meanwhile"_s);
    const CommentList& listed = providers().read(postCommentsProvider(post)).value();
    EXPECT_EQ(listed.at(1).text, u"Going out"_s);
    // Being in the provider is not enough: the list must also have built a row for the new
    // comment.
    EXPECT_NE(screen->list()->widgetFor(QString::number(listed.at(1).id)), nullptr);
}

TEST_F(PostScreenTest, SendStaysOffUntilTheCommentsHaveLoaded) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    // One fault, queued before the page opens, so the first load of the comments takes it and the
    // retry gets a normal answer.
    backend.failNext(Fault::failing(u"/v1/posts/%1/comments"_s.arg(post), 500, u"BOOM"_s));
    openPost(post);
    ASSERT_TRUE(waitFor([&] { return shown(u"commentsRetry"_s) != nullptr; }));
    EXPECT_EQ(shown<QPushButton>(u"commentsRetry"_s)->text(), u"Something went wrong. Please try again. · Try again"_s);
    // With text in the box, the button can be off for no other reason than the comments. The same
    // text is still there at the end, when the button comes on without further typing.
    type(u"Hello"_s);
    EXPECT_FALSE(sendEnabled());
    ASSERT_TRUE(click(u"commentsRetry"_s));
    ASSERT_TRUE(waitFor([&] { return shown(u"noComments"_s) != nullptr; }));
    EXPECT_EQ(shown<ThemedText>(u"noComments"_s)->text(), u"No comments yet"_s);
    EXPECT_TRUE(sendEnabled());
}

TEST_F(PostScreenTest, TheCommentMenuOffersReplyAndReportOnOthersAndDeleteWhereAllowed) {
    // My post: I may delete Bo's comment and my own.
    const qint64 post = addPost(me.id, u"Mine"_s);
    const qint64 bos = backend.posts().addComment(post, bo.id, u"From Bo"_s);
    const qint64 mine = backend.posts().addComment(post, me.id, u"From me"_s);
    openLoaded(post);
    struct Case {
        qint64 comment;
        bool reply;
        bool report;
        bool remove;
    };
    // My own comment can just be deleted. Bo's can be answered and reported, and deleted too
    // because the post is mine.
    for (const Case c : {Case{mine, false, false, true}, Case{bos, true, true, true}}) {
        longPress(u"comment-"_s + QString::number(c.comment));
        EXPECT_EQ(shown(u"replyComment"_s) != nullptr, c.reply) << c.comment;
        EXPECT_EQ(shown(u"reportComment"_s) != nullptr, c.report) << c.comment;
        EXPECT_EQ(shown(u"deleteComment"_s) != nullptr, c.remove) << c.comment;
        // Closes the sheet with no choice made. The check below makes sure its entries are gone,
        // since they would otherwise be taken for those of the next menu.
        ModalSheet::current(window->root())->finish(std::nullopt);
        settle();
        ASSERT_EQ(shown(u"deleteComment"_s), nullptr);
    }
}

TEST_F(PostScreenTest, ACommentTheServerNoLongerHasIsRemovedWithoutAWord) {
    const qint64 post = addPost(me.id, u"Mine"_s);
    const qint64 gone = backend.posts().addComment(post, bo.id, u"Soon gone"_s);
    openLoaded(post);
    // The answer is made up: the backend still holds the comment. Reloading would bring it back,
    // so the list can become empty only if the page takes the 404 as a deletion that is already
    // done.
    backend.failNext(Fault::failing(u"/v1/comments/%1"_s.arg(gone), 404, u"COMMENT_NOT_FOUND"_s));
    longPress(u"comment-"_s + QString::number(gone));
    ASSERT_TRUE(click(u"deleteComment"_s));
    ASSERT_TRUE(click(u"confirmDeleteComment"_s));
    ASSERT_TRUE(waitFor([&] { return providers().read(postCommentsProvider(post)).value().isEmpty(); }));
    EXPECT_EQ(window->snacks().currentText(), QString());
    EXPECT_NE(shown(u"noComments"_s), nullptr);
}

TEST_F(PostScreenTest, ASentCommentUpdatesTheCountAndPreviewOfEveryListThatShowsThePost) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    for (int i = 0; i < 3; ++i) {
        backend.posts().addComment(post, bo.id, u"Old %1"_s.arg(i));
    }
    openWindow(PeopleLook{.size = QSize(600, 1200)});
    // No feed screen is open here; this subscription takes its place as a list that shows the
    // post. It must have loaded before the comment is sent, or there would be nothing to update.
    const Subscription feed = providers().listen(postsPageProvider(std::nullopt), [](const auto&, const auto&) {});
    ASSERT_TRUE(waitFor([&] { return providers().read(postsPageProvider(std::nullopt)).hasValue(); }));
    openLoaded(post);
    type(u"Newest"_s);
    ASSERT_TRUE(click(u"sendComment"_s));
    ASSERT_TRUE(waitFor([&] { return typed().isEmpty(); }));
    const Post inFeed = *providers().read(postsPageProvider(std::nullopt)).value().posts.find(post);
    EXPECT_EQ(inFeed.commentCount, 4);
    // The count goes from 3 to 4, but the preview keeps the last three: "Old 0" drops out and "Old
    // 1", "Old 2" and "Newest" remain.
    ASSERT_EQ(inFeed.comments.size(), 3);
    EXPECT_EQ(inFeed.comments.last().text, u"Newest"_s);
    EXPECT_EQ(inFeed.comments.first().text, u"Old 1"_s);
    EXPECT_EQ(shown<PaintedText>(u"commentCount"_s)->text(), u"4 comments"_s);
}

TEST_F(PostScreenTest, APostGoneWhenCommentedLeavesTheListsAndIsNotAvailable) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    openWindow(PeopleLook{.size = QSize(600, 1200)});
    const Subscription feed = providers().listen(postsPageProvider(std::nullopt), [](const auto&, const auto&) {});
    ASSERT_TRUE(waitFor([&] { return providers().read(postsPageProvider(std::nullopt)).hasValue(); }));
    openLoaded(post);
    // The post still exists in the backend, so the page and the feed have this one answer to learn
    // from that it is gone.
    backend.failNext(Fault::failing(u"/v1/posts/%1/comments"_s.arg(post), 404, u"POST_NOT_FOUND"_s));
    type(u"Too late"_s);
    ASSERT_TRUE(click(u"sendComment"_s));
    ASSERT_TRUE(waitFor([&] { return shown(u"postError"_s) != nullptr; }));
    EXPECT_EQ(shown<ThemedText>(u"postError"_s)->text(), u"This post is not available"_s);
    // Trying again would not bring the post back, so no retry is offered.
    EXPECT_EQ(shown(u"postRetry"_s), nullptr);
    EXPECT_FALSE(providers().read(postsPageProvider(std::nullopt)).value().posts.contains(post));
}

TEST_F(PostScreenTest, ACommentSentAsThePageClosesIsStillMade) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    PostScreen* screen = openLoaded(post);
    backend.failNext(Fault::delayed(u"/v1/posts/%1/comments"_s.arg(post), 1s));
    type(u"Bye"_s);
    ASSERT_TRUE(click(u"sendComment"_s));
    // The request must have arrived before the page is deleted, so that the page closes with the
    // answer still pending.
    ASSERT_TRUE(waitFor([&] { return commentsSent(post).size() == 1; }));
    delete screen;
    settle();
    time->advance(1s);
    ASSERT_TRUE(waitFor([&] { return commentsAt(post).size() == 1; }));
}

TEST_F(PostScreenTest, ABlockedAuthorsPostAndAnUnknownIdAreNotAvailable) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    openLoaded(post);
    EXPECT_EQ(shown(u"postError"_s), nullptr);
    // Tells the app's own state and not the backend, so the open page has to react without loading
    // anything.
    providers().read(postSyncProvider)->hideAuthor(bo.id);
    settle();
    ASSERT_NE(shown(u"postError"_s), nullptr);
    EXPECT_EQ(shown<ThemedText>(u"postError"_s)->text(), u"This post is not available"_s);

    openPost(0);
    ASSERT_TRUE(waitFor([&] { return shown<ThemedText>(u"postError"_s) != nullptr && shown(u"postRetry"_s) == nullptr; }));
}

TEST_F(PostScreenTest, ComingBackToTheAppReloadsThePostAndItsComments) {
    const qint64 post = addPost(bo.id, u"Hi"_s);
    openLoaded(post);
    // Written straight into the backend, so the page knows nothing of this comment or the like
    // until the resumed state is reported. The post and its comments are waited for one after the
    // other, as either may arrive first.
    backend.posts().addComment(post, bo.id, u"While away"_s);
    backend.posts().like(post, bo.id);
    providers().read(appLifecycleProvider)->report(AppLifecycleState::resumed);
    ASSERT_TRUE(waitFor([&] { return providers().read(postCommentsProvider(post)).value().size() == 1; }));
    ASSERT_TRUE(waitFor([&] { return shown<PaintedText>(u"likeCount"_s)->text() == u"1 like"_s; }));
}

} // namespace
} // namespace ravolin::test
