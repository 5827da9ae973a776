#pragma once

#include "core/theme/app_palette.h"
#include "core/ui/tap_target.h"
#include "features/feed/post.h"
#include "features/feed/ui/feed_icons.h"

#include <QCoroTask>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace ravolin {

class AppIconView;
class PaintedText;
class PostMediaGallery;
class ProfileAvatar;
class ProviderContainer;
class ThemedText;

// One of a card's three actions: an icon over nothing, its label beside it (bold, one
// line), in a pressable area at least 48 px high. Without an action it is faint and
// takes no taps.
class PostActionButton final : public TapTarget {
    Q_OBJECT
public:
    explicit PostActionButton(QWidget* parent = nullptr);

    void setLook(FeedIcon icon, const QString& label, PaletteRole role);
    const QString& label() const { return m_label; }
    PaletteRole role() const { return m_role; }
    FeedIcon icon() const { return m_icon; }

    QSize sizeHint() const override;

protected:
    void tapActionChanged() override { update(); }
    void paintEvent(QPaintEvent* event) override;

private:
    FeedIcon m_icon = FeedIcon::heart;
    QString m_label;
    PaletteRole m_role = PaletteRole::textSecondary;
};

// One comment of a card's preview ("comment-" + id): the author's avatar and, on at most
// two lines, the author's name in bold, " ▸ " and the name answered when it answers
// someone, then the comment.
class CommentPreviewRow final : public QWidget {
    Q_OBJECT
public:
    CommentPreviewRow(ProviderContainer& container, const PostComment& comment, QWidget* parent = nullptr);

    PaintedText* textView() const { return m_text; }

private:
    PaintedText* m_text;
};

// A post wherever posts are listed ("post-" + id): the author with the time and audience
// and the options, the text (cut at six lines with "Read more" when it is long, except on
// the post's own page), the photos and videos, the counts and who liked it, Like, Comment
// and Save, and in lists a preview of the comments and "View all comments". Every change
// goes through the post sync, so every place that shows the post follows.
//
// A list shows many posts in few cards: a card shown another post starts over, while a
// new copy of the same post keeps its "Read more" state.
class PostCard final : public QWidget {
    Q_OBJECT
public:
    // The widest a card is, and the space under it.
    static constexpr int kMaxWidth = 680;
    static constexpr int kGapBelow = 16;
    // A text longer than this (in UTF-16 units), or with this many line breaks, is cut.
    static constexpr qsizetype kReadMoreLength = 400;
    static constexpr qsizetype kReadMoreBreaks = 6;
    // The lines a cut text shows.
    static constexpr int kCutLines = 6;

    // onComment runs for the Comment button on the post's own page.
    PostCard(ProviderContainer& container, bool onPostPage, std::function<void()> onComment = {}, QWidget* parent = nullptr);

    void setPost(const Post& post);
    const std::optional<Post>& post() const { return m_post; }
    bool onPostPage() const { return m_onPostPage; }
    // Whether the text shows cut, with "Read more".
    bool isTextCut() const { return m_cut; }

    // The actions; each works on the post shown when it starts.
    QCoro::Task<> toggleLike();
    QCoro::Task<> toggleSave();
    QCoro::Task<> openOptions();
    // Asks "Delete this post?" and deletes post on "Delete"; on the post's own page it
    // then leaves the page.
    QCoro::Task<> confirmDelete(Post post);
    void openPost();
    void openAuthor();

    PostMediaGallery* gallery() const { return m_gallery; }
    PostActionButton* likeButton() const { return m_like; }
    PostActionButton* saveButton() const { return m_save; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void showText();
    void showComments();

    ProviderContainer& m_container;
    bool m_onPostPage;
    std::function<void()> m_onComment;
    std::optional<Post> m_post;
    // Decided when the card is first shown a post, kept for that post.
    bool m_cut = false;
    QList<PostComment> m_shownComments;

    ProfileAvatar* m_avatar;
    TapTarget* m_nameTap;
    ThemedText* m_name;
    ThemedText* m_meta;
    AppIconView* m_lock;
    TapTarget* m_menu;
    PaintedText* m_text;
    QPushButton* m_readMore;
    PostMediaGallery* m_gallery;
    PaintedText* m_likeCount;
    PaintedText* m_commentCount;
    ThemedText* m_likers;
    PostActionButton* m_like;
    PostActionButton* m_comment;
    PostActionButton* m_save;
    QWidget* m_previews;
    QPushButton* m_allComments;
    QWidget* m_endGap;
};

// Asks whether to delete something (the question in English and Mongolian) with
// "Cancel" ("cancel" + what) and "Delete" ("confirm" + what); true only for "Delete".
QCoro::Task<bool> confirmDeletion(QWidget* context, QString english, QString mongolian, QString what);

} // namespace ravolin
