#pragma once

#include "core/state/consumer_widget.h"
#include "core/ui/tap_target.h"
#include "features/feed/post.h"

#ifndef Q_MOC_RUN
#include "core/state/keyed_list_model.h"
#endif

#include <QCoroTask>
#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace ravolin {

class FormErrorText;
class LazyListView;
class PaintedText;
class PostCard;
class ProfileAvatar;
class ProgressSpinner;
class RvIconButton;
class SubmitGuard;
class ThemedText;

using CommentListModel = KeyedListModel<PostComment>;

// One comment on the post's page ("comment-" + id): the author's avatar (a tap opens the
// author), the name in bold with " ▸ " and the name answered, the time, and the whole
// comment under them. A tap and a long press run the page's actions.
class CommentItem final : public TapTarget {
    Q_OBJECT
public:
    CommentItem(ProviderContainer& container, QWidget* parent = nullptr);

    void setComment(const PostComment& comment);
    const std::optional<PostComment>& comment() const { return m_comment; }
    PaintedText* textView() const { return m_text; }

private:
    ProviderContainer& m_container;
    std::optional<PostComment> m_comment;
    ProfileAvatar* m_avatar;
    PaintedText* m_name;
    ThemedText* m_time;
    PaintedText* m_text;
};

// "post?id=" under the chats, feed and me tabs: one post with every comment and a box
// for a comment or a reply. The post shows as its card; a post the server no longer has,
// or whose author the user blocked, is "not available". A comment goes to every place
// that shows the post (its count and the preview of three), is made even when the page
// closes while it is on its way, and leaves what was typed meanwhile in the box. Coming
// back to the app loads the post and its comments again.
class PostScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    // The longest comment, in code points after trimming.
    static constexpr int kMaxComment = 500;

    PostScreen(qint64 postId, QWidget* parent);
    ~PostScreen() override;

    qint64 postId() const { return m_postId; }
    const std::optional<PostAuthor>& replyTarget() const { return m_replyTo; }
    bool canSend() const;
    LazyListView* list() const { return m_list; }
    PostCard* card() const { return m_card; }

    QCoro::Task<> sendComment();
    void replyTo(const PostComment& comment);
    QCoro::Task<> openCommentMenu(PostComment comment);
    QCoro::Task<> deleteComment(PostComment comment);

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    void showComments(const AsyncValue<KeyedList<PostComment>>& comments);
    void focusField();

    qint64 m_postId;
    std::optional<Post> m_post;
    std::optional<PostAuthor> m_replyTo;
    QString m_lastText;
    bool m_commentsLoaded = false;

    RvIconButton* m_back;
    ThemedText* m_title;
    ProgressSpinner* m_spinner;
    ThemedText* m_unavailable;
    QWidget* m_failure;
    ThemedText* m_failureText;
    QPushButton* m_retry;
    QWidget* m_content;
    LazyListView* m_list;
    CommentListModel* m_model;
    PostCard* m_card;
    ProgressSpinner* m_commentsSpinner;
    ThemedText* m_noComments;
    QPushButton* m_commentsRetry;
    FormErrorText* m_error;
    QWidget* m_replyBar;
    ThemedText* m_replyingTo;
    QPushButton* m_cancelReply;
    QPlainTextEdit* m_field;
    RvIconButton* m_send;
    SubmitGuard* m_guard;
    QMetaObject::Connection m_lifecycle;
};

} // namespace ravolin
