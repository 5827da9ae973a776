/*
 * Shows one post as a card and carries out the taps on it. The constructor makes the lasting
 * widgets once and empty; setPost stores a post and refresh fills them from it, so one card can
 * show one post after another. Just the rows of previewed comments are made anew, when the
 * comments differ. Likes, saves and deletions go to the post sync taken from the container and
 * leave the stored post as it is: the card looks different once setPost brings a changed post.
 * Those coroutines work on a copy of the post, since the stored one may be replaced while they
 * wait.
 */
#include "features/feed/ui/post_card.h"

#include "core/async/detach.h"
#include "core/async/object_lifetime.h"
#include "core/async/outcome_of.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/state/provider_container.h"
#include "core/theme/app_style.h"
#include "core/ui/app_icon.h"
#include "core/ui/divider.h"
#include "core/ui/failure_snack.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/shadow_painter.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/themed_text.h"
#include "core/util/relative_time.h"
#include "features/feed/post_sync.h"
#include "features/feed/ui/feed_texts.h"
#include "features/feed/ui/painted_text.h"
#include "features/feed/ui/post_media_gallery.h"
#include "features/feed/ui/icon_mark.h"
#include "features/feed/ui/image_viewer_screen.h"
#include "features/media/media_cache_manager.h"
#include "features/people/report_sheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The card's padding, corner radius, and the space between its parts.
constexpr int kPadding = 16;
constexpr qreal kRadius = 18;
constexpr int kSpacing = 12;
// Avatar sizes: the author's, and a previewed comment's author.
constexpr qreal kAuthorAvatar = 43;
constexpr qreal kPreviewAvatar = 28;
// An action's least height, and its icon.
constexpr int kActionHeight = 48;
constexpr qreal kActionIcon = 20;
// Opacity of an action without an action to run.
constexpr qreal kDisabledOpacity = 0.38;
// The options button's side and its icon.
constexpr int kMenuButton = 36;
constexpr int kMenuIcon = 22;
// The previewed comments: lines at the most, and the space between them.
constexpr int kPreviewLines = 2;
constexpr int kPreviewSpacing = 8;
// The gap that ends a card without "View all comments".
constexpr int kEndGap = 4;

// The rounded box the previewed comments lie in.
class PreviewBox final : public QWidget {
public:
    explicit PreviewBox(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(box, AppPalette::of(this).fieldFill);
    }
};

// A count in bold, a space and its label.
QList<TextRun> counterRuns(qint64 count, const QString& label) {
    // The space belongs to the second run, so it has the label's weight: a count of 3 gives a bold
    // "3" and then a space and the label in normal weight.
    return {TextRun{QString::number(count), QFont::ExtraBold}, TextRun{u" "_s + label, QFont::Normal}};
}

QPushButton* textButton(const QString& key, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(key);
    setButtonVariant(button, ButtonVariant::text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

ProfileAvatar* authorAvatar(ProviderContainer& container, const PostAuthor& author, qreal size, QWidget* parent) {
    auto* avatar = new ProfileAvatar(container.read(mediaCacheManagerProvider), author.id, author.displayNameOrEmpty(), size, parent);
    // An author without an avatar gives an empty id and an empty URL, as refresh does when it sets
    // the link again for another post.
    avatar->setPhotoLink(author.avatar ? author.avatar->id : QString(), author.avatar ? QUrl(author.avatar->url) : QUrl());
    return avatar;
}

} // namespace

PostActionButton::PostActionButton(QWidget* parent) : TapTarget(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kActionHeight);
}

void PostActionButton::setLook(FeedIcon icon, const QString& label, PaletteRole role) {
    m_icon = icon;
    m_label = label;
    m_role = role;
    // The painted label is no child widget, so assistive tools learn it from the accessible name.
    setAccessibleName(label);
    update();
}

QSize PostActionButton::sizeHint() const {
    return {int(kActionIcon) + 8 + fontMetrics().horizontalAdvance(m_label), kActionHeight};
}

void PostActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Three states: 0.38 without a tap action, 0.7 while pressed, otherwise 1. The opacity holds
    // for the icon and the label alike, as both are drawn with this painter.
    painter.setOpacity(hasTapAction() ? (isPressed() ? 0.7 : 1.0) : kDisabledOpacity);
    const QColor color = AppPalette::of(this).color(m_role);
    QFont font = TextStyle(13, QFont::Bold).font();
    // Shrunk to fit: a long label never leaves its third of the row.
    const int room = width() - int(kActionIcon) - 8;
    // Goes down a pixel at a time, measuring again at each size, and stops at 9 px.
    while (font.pixelSize() > 9 && QFontMetrics(font).horizontalAdvance(m_label) > room) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    const int textWidth = QFontMetrics(font).horizontalAdvance(m_label);
    // Icon, gap and label are centred as one group. At a width of 120 with a label of 40, the
    // group is 20 + 8 + 40 = 68 wide, so the icon starts at 26 and the label at 54.
    const qreal left = (width() - (kActionIcon + 8 + textWidth)) / 2.0;
    paintFeedIcon(painter, m_icon, QRectF(left, (height() - kActionIcon) / 2.0, kActionIcon, kActionIcon), color);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(left + kActionIcon + 8, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::TextSingleLine, m_label);
}

CommentPreviewRow::CommentPreviewRow(ProviderContainer& container, const PostComment& comment, QWidget* parent) : QWidget(parent) {
    setObjectName(u"comment-"_s + QString::number(comment.id));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(authorAvatar(container, comment.author, kPreviewAvatar, this), 0, Qt::AlignTop);
    m_text = new PaintedText(TextStyle(13), PaletteRole::textPrimary, this);
    m_text->setMaxLines(kPreviewLines);
    // Name, reply target and comment are runs of one text, so the comment flows on right after the
    // name and the line limit counts them together.
    QList<TextRun> runs{TextRun{comment.author.displayNameOrEmpty(), QFont::Bold}};
    // A reply names whom it answers after an arrow, in normal weight, so that just the writer's
    // name stands out.
    if (comment.replyTo) {
        runs << TextRun{u" ▸ "_s + comment.replyTo->displayNameOrEmpty(), QFont::Normal};
    }
    runs << TextRun{u"  "_s + comment.text, QFont::Normal};
    m_text->setRuns(runs);
    row->addWidget(m_text, 1);
}

PostCard::PostCard(ProviderContainer& container, bool onPostPage, std::function<void()> onComment, QWidget* parent)
    : QWidget(parent), m_container(container), m_onPostPage(onPostPage), m_onComment(std::move(onComment)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The texts in the card wrap, so its height depends on its width; a parent layout asks for it
    // through heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* column = new QVBoxLayout(this);
    // The bottom margin is larger by kGapBelow, the strip paintEvent leaves free under the drawn
    // card. The two must use the same value, or the padding inside the card's bottom edge would be
    // off.
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding + kGapBelow);
    column->setSpacing(kSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    // Made for an empty author, as there is no post yet; refresh gives it the colour number, name
    // and photo of the real one.
    m_avatar = authorAvatar(container, PostAuthor{}, kAuthorAvatar, this);
    m_avatar->setOnTap([this] { openAuthor(); });
    header->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    // The name sits inside a tap target of its own, so that tapping it opens the author just as
    // the avatar does.
    m_nameTap = new TapTarget(this);
    m_nameTap->setCursor(Qt::PointingHandCursor);
    m_nameTap->setOnTap([this] { openAuthor(); });
    auto* nameRow = new QHBoxLayout(m_nameTap);
    nameRow->setContentsMargins(0, 0, 0, 0);
    m_name = new ThemedText(QString(), TextStyle(15, QFont::ExtraBold), PaletteRole::textPrimary, m_nameTap);
    m_name->setObjectName(u"postAuthor"_s);
    nameRow->addWidget(m_name);
    who->addWidget(m_nameTap);
    auto* metaRow = new QHBoxLayout;
    metaRow->setSpacing(4);
    m_meta = new ThemedText(QString(), TextStyle(12, QFont::Medium), PaletteRole::textSecondary, this);
    m_meta->setObjectName(u"postMeta"_s);
    metaRow->addWidget(m_meta);
    m_lock = new AppIconView(AppIcon::lock, 13, PaletteRole::textSecondary, this);
    m_lock->setObjectName(u"onlyMe"_s);
    metaRow->addWidget(m_lock);
    metaRow->addStretch(1);
    who->addLayout(metaRow);
    header->addLayout(who, 1);
    m_menu = new IconMark([](QPainter& painter, const QRectF& box, const QColor& color) { paintFeedIcon(painter, FeedIcon::moreVertical, box, color); },
                          kMenuButton, kMenuIcon, PaletteRole::textSecondary, u"postMenu"_s, this);
    // openOptions is a coroutine and a tap handler cannot await it, so it is detached with a text
    // that says what failed. The like, save and media taps do the same.
    m_menu->setOnTap([this] { detach(openOptions(), u"feed: options not shown"_s); });
    header->addWidget(m_menu, 0, Qt::AlignTop);
    column->addLayout(header);

    m_text = new PaintedText(TextStyle(13), PaletteRole::textPrimary, this);
    m_text->setObjectName(u"postText"_s);
    column->addWidget(m_text);
    m_readMore = textButton(u"readMore"_s, this);
    connect(m_readMore, &QPushButton::clicked, this, [this] {
        // Nothing but the text depends on m_cut, so showText is enough here. The text stays open
        // through later updates of the same post, because setPost works m_cut out again only for
        // another id.
        m_cut = false;
        showText();
    });
    column->addWidget(m_readMore, 0, Qt::AlignLeft);

    m_gallery = new PostMediaGallery(container, [this](int index) {
        // The card exists before its first setPost, so the handlers test for a post before using
        // it.
        if (m_post) {
            detach(openPostMedia(this, m_container, *m_post, index), u"feed: media not opened"_s);
        }
    }, this);
    column->addWidget(m_gallery);

    auto* counters = new QHBoxLayout;
    m_likeCount = new PaintedText(TextStyle(13), PaletteRole::textPrimary, this);
    m_likeCount->setObjectName(u"likeCount"_s);
    m_likeCount->setMaxLines(1);
    m_commentCount = new PaintedText(TextStyle(13), PaletteRole::textPrimary, this);
    m_commentCount->setObjectName(u"commentCount"_s);
    m_commentCount->setMaxLines(1);
    counters->addWidget(m_likeCount, 1);
    counters->addWidget(m_commentCount, 0, Qt::AlignRight);
    column->addLayout(counters);
    m_likers = new ThemedText(QString(), TextStyle(12, QFont::Medium), PaletteRole::textSecondary, this);
    m_likers->setObjectName(u"likers"_s);
    column->addWidget(m_likers);
    column->addWidget(new Divider(this));

    auto* actions = new QHBoxLayout;
    actions->setSpacing(4);
    m_like = new PostActionButton(this);
    m_like->setObjectName(u"like"_s);
    m_like->setOnTap([this] { detach(toggleLike(), u"feed: like not sent"_s); });
    m_comment = new PostActionButton(this);
    m_comment->setObjectName(u"commentButton"_s);
    m_comment->setOnTap([this] {
        // On the post's own page the button runs the given callback, or does nothing if there is
        // none; elsewhere it opens that page.
        if (m_onPostPage) {
            if (m_onComment) {
                m_onComment();
            }
            return;
        }
        openPost();
    });
    m_save = new PostActionButton(this);
    m_save->setObjectName(u"save"_s);
    m_save->setOnTap([this] { detach(toggleSave(), u"feed: save not sent"_s); });
    for (PostActionButton* action : {m_like, m_comment, m_save}) {
        // Equal stretch gives the three actions equal shares of the row, whatever their labels;
        // paintEvent shrinks a label to its share.
        actions->addWidget(action, 1);
    }
    column->addLayout(actions);

    m_previews = new PreviewBox(this);
    m_previews->setObjectName(u"commentPreviews"_s);
    auto* previewColumn = new QVBoxLayout(m_previews);
    previewColumn->setContentsMargins(12, 10, 12, 10);
    previewColumn->setSpacing(kPreviewSpacing);
    column->addWidget(m_previews);
    m_allComments = textButton(u"allComments"_s, this);
    connect(m_allComments, &QPushButton::clicked, this, [this] { openPost(); });
    column->addWidget(m_allComments, 0, Qt::AlignLeft);
    m_endGap = new QWidget(this);
    m_endGap->setFixedHeight(kEndGap);
    column->addWidget(m_endGap);
}

void PostCard::setPost(const Post& post) {
    // State that belongs to one post is reset only when the id changes. An update of the same
    // post, such as a new like count, keeps an opened text open and the comment rows in place.
    if (!m_post || m_post->id != post.id) {
        const QString text = post.text.value_or(QString());
        // Line breaks count as well as length, since a short text with many breaks is tall too. On
        // the post's own page the text is not cut.
        m_cut = !m_onPostPage && (text.size() > kReadMoreLength || text.count(u'\n') >= kReadMoreBreaks);
        // An empty list cannot equal the comments about to be shown, so showComments is sure to
        // replace the earlier post's rows.
        m_shownComments.clear();
    }
    // Stored after the comparison of ids above, which needs the old post, and before refresh,
    // which reads the new one.
    m_post = post;
    setObjectName(u"post-"_s + QString::number(post.id));
    refresh();
}

bool PostCard::event(QEvent* event) {
    // Fills the card again on the events that needsTexts picks out, as its texts depend on the
    // localizations. Without a post there is nothing to fill, and the event goes on to QWidget
    // either way.
    if (needsTexts(this, event) && m_post) {
        refresh();
    }
    return QWidget::event(event);
}

void PostCard::refresh() {
    // Texts come from a localizations scope found from this widget. Without one the post just
    // stays stored, and a later refresh, from event() or the next setPost, shows it.
    if (!m_post || !LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    const Post& post = *m_post;
    const QString name = post.author.displayNameOrEmpty();
    m_avatar->setColorNumber(post.author.id);
    m_avatar->setName(name);
    m_avatar->setSemanticLabel(name);
    m_avatar->setPhotoLink(post.author.avatar ? post.author.avatar->id : QString(),
                           post.author.avatar ? QUrl(post.author.avatar->url) : QUrl());
    m_name->setText(name);
    // The age is worked out against the clock at this moment and stays as written until refresh
    // runs again.
    m_meta->setText(formatRelativeTime(texts, post.createdAt.toDateTime(), *m_container.read(clockProvider)) + u" · "_s +
                    audienceText(texts, post.visibility));
    m_lock->setVisible(post.visibility == PostVisibility::onlyMe);
    m_menu->setToolTip(pickText(this, u"Post options"_s, u"Постын цэс"_s));
    m_menu->setAccessibleName(m_menu->toolTip());

    showText();
    m_gallery->setVisible(!post.images.isEmpty());
    // Called for a post without images too, so the gallery hears of each change of post, even
    // while hidden.
    m_gallery->showPost(post);

    m_likeCount->setRuns(counterRuns(post.likeCount, likeCountLabel(texts, post.likeCount)));
    m_commentCount->setRuns(counterRuns(post.commentCount, commentCountLabel(texts, post.commentCount)));
    const QString likedBy = likedByText(texts, post);
    m_likers->setText(likedBy);
    // Hidden when there is nothing to say, as an empty line would still take its height and
    // spacing in the column.
    m_likers->setVisible(!likedBy.isEmpty());

    // Icon, role and label follow the post's own flags, not the last tap, so a like or save that
    // failed leaves nothing to undo here.
    m_like->setLook(post.likedByMe ? FeedIcon::heartFilled : FeedIcon::heart, pickText(this, u"Like"_s, u"Таалагдах"_s),
                    post.likedByMe ? PaletteRole::danger : PaletteRole::textSecondary);
    m_comment->setLook(FeedIcon::comment, pickText(this, u"Comment"_s, u"Сэтгэгдэл"_s), PaletteRole::textSecondary);
    m_save->setLook(post.saved ? FeedIcon::bookmarkFilled : FeedIcon::bookmark,
                    post.saved ? pickText(this, u"Saved"_s, u"Хадгалсан"_s) : pickText(this, u"Save"_s, u"Хадгалах"_s),
                    post.saved ? PaletteRole::accent : PaletteRole::textSecondary);

    showComments();
    // Goes by the post's count of comments, not by the previews that came with it. Exactly one of
    // the link and the end gap is visible: with 0 comments, or on the post's own page, it is the
    // gap.
    const bool linkShown = !m_onPostPage && post.commentCount >= 1;
    m_allComments->setText(pickText(this, u"View all comments"_s, u"Бүх comment-ийг харах"_s));
    m_allComments->setVisible(linkShown);
    m_endGap->setVisible(!linkShown);
}

void PostCard::showText() {
    // Needs a stored post; refresh tests for one before it calls this.
    const Post& post = *m_post;
    m_text->setVisible(post.text.has_value());
    // The style has to be set before the text: setText gives its run the weight of the current
    // style. The other way round, a card going from a post with images to one without would keep a
    // run of normal weight inside a demi-bold style.
    m_text->setTextStyle(post.images.isEmpty() ? TextStyle(16, QFont::DemiBold, -0.3, 1.5) : TextStyle(13, QFont::Normal, 0, 1.65));
    m_text->setText(post.text.value_or(QString()));
    // 0 lifts the limit, so an opened text takes as many lines as it needs.
    m_text->setMaxLines(m_cut ? kCutLines : 0);
    m_readMore->setText(pickText(this, u"Read more"_s, u"Цааш унших"_s));
    m_readMore->setVisible(post.text && m_cut);
}

void PostCard::showComments() {
    const QList<PostComment>& comments = m_post->comments;
    const bool shown = !m_onPostPage && !comments.isEmpty();
    m_previews->setVisible(shown);
    // Equal comments keep their rows, which spares making widgets and avatars at each refresh.
    // While the box is hidden the remembered list is left alone too, so it still matches the rows
    // that exist.
    if (!shown || comments == m_shownComments) {
        return;
    }
    m_shownComments = comments;
    for (QWidget* old : m_previews->findChildren<CommentPreviewRow*>(Qt::FindDirectChildrenOnly)) {
        // The old row lives until the event loop deletes it, so it is also taken out of the layout
        // at once; otherwise the new rows would be laid out below it.
        old->deleteLater();
        m_previews->layout()->removeWidget(old);
    }
    for (const PostComment& comment : comments) {
        m_previews->layout()->addWidget(new CommentPreviewRow(m_container, comment, m_previews));
    }
}

void PostCard::openPost() {
    // On its own page the post is already open, so a tap there does not push the same page again.
    if (m_onPostPage || !m_post) {
        return;
    }
    const Navigation navigation = m_container.read(navigationProvider);
    // The new location is built from the current one and the post's id, as openAuthor does with
    // the author's id.
    navigation.push(postLocation(currentLocation(navigation), m_post->id));
}

void PostCard::openAuthor() {
    if (m_post) {
        const Navigation navigation = m_container.read(navigationProvider);
        navigation.push(userLocation(currentLocation(navigation), m_post->author.id));
    }
}

QCoro::Task<> PostCard::toggleLike() {
    if (!m_post) {
        co_return;
    }
    // Copied before the wait, together with a shared pointer to the sync: the call then needs
    // neither the card nor its m_post, which may hold another post by the time it runs on. The
    // state asked for is the opposite of the one in this copy.
    const Post post = *m_post;
    const std::shared_ptr<PostSync> sync = m_container.read(postSyncProvider);
    co_await runTellingFailure(this, [sync, post] { return sync->setLiked(post, !post.likedByMe); });
}

QCoro::Task<> PostCard::toggleSave() {
    if (!m_post) {
        co_return;
    }
    const Post post = *m_post;
    const std::shared_ptr<PostSync> sync = m_container.read(postSyncProvider);
    // The outcome carries a failure as a value, which is turned into a toast below. The wait
    // passes through the card's lifetime guard because the lines after it use the card again.
    const Outcome outcome = co_await lifetimeOf(this).guard(outcomeOf([sync, post] { return sync->setSaved(post, !post.saved); }));
    if (!outcome.failure) {
        co_return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    // A failure without a message of its own gets the general one.
    showToast(this, errorMessage(texts, outcome.failure).value_or(genericErrorText(texts)), true);
}

QCoro::Task<> PostCard::openOptions() {
    if (!m_post) {
        co_return;
    }
    const Post post = *m_post;
    // One's own post can be deleted, another's reported. The last text of each entry is the value
    // the sheet returns, so it must match the comparisons below.
    const QList<SheetEntry> entries =
        post.mine ? QList<SheetEntry>{{u"deletePost"_s, MediaIcon::deleteBin, pickText(this, u"Delete"_s, u"Устгах"_s), u"delete"_s, true, true}}
                  : QList<SheetEntry>{{u"reportPost"_s, MediaIcon::flag, pickText(this, u"Report"_s, u"Гомдол гаргах"_s), u"report"_s}};
    const std::optional<QString> chosen = co_await lifetimeOf(this).guard(showChoiceSheet(this, entries));
    // An empty optional equals neither value, so a sheet that returns no choice ends here without
    // doing anything.
    if (chosen == u"delete"_s) {
        co_await confirmDelete(post);
    } else if (chosen == u"report"_s) {
        // Not blocked yet: after a sent report the sheet offers to block the author.
        co_await reportUser(this, m_container, false, ReportTarget{post.author.id, std::nullopt, post.id, std::nullopt, std::nullopt}, std::nullopt);
    }
}

// The post is taken by value: the coroutine keeps its own copy through both waits, whatever
// happens to the caller's.
QCoro::Task<> PostCard::confirmDelete(Post post) {
    const bool confirmed = co_await lifetimeOf(this).guard(
        confirmDeletion(this, u"Delete this post?"_s, u"Энэ постыг устгах уу?"_s, u"DeletePost"_s));
    if (!confirmed) {
        co_return;
    }
    // The sync, the navigation and the kind of page are read before the deletion starts, so that
    // nothing after that wait touches a member of the card.
    const std::shared_ptr<PostSync> sync = m_container.read(postSyncProvider);
    const Navigation navigation = m_container.read(navigationProvider);
    const bool leavePage = m_onPostPage;
    // The card may go with the post; a failure is told all the same.
    const bool deleted = co_await runTellingFailure(this, [sync, post] { return sync->deletePost(post); });
    // Leaves the page only when it was the deleted post's own and the deletion succeeded. canPop
    // is tested before it is called because it may be an empty function.
    if (deleted && leavePage && navigation.canPop && navigation.canPop()) {
        navigation.pop();
    }
}

QCoro::Task<bool> confirmDeletion(QWidget* context, QString english, QString mongolian, QString what) {
    // The strings are parameters by value, so they live in the coroutine while the dialog is open.
    // The keys are made from what: "DeletePost" gives cancelDeletePost and confirmDeletePost.
    co_return co_await showConfirmDialog(context, ConfirmDialog{.title = pickText(context, english, mongolian),
                                                                .text = QString(),
                                                                .cancelText = pickText(context, u"Cancel"_s, u"Болих"_s),
                                                                .confirmText = pickText(context, u"Delete"_s, u"Устгах"_s),
                                                                .cancelKey = u"cancel"_s + what,
                                                                .confirmKey = u"confirm"_s + what,
                                                                .dangerous = true});
}

void PostCard::paintEvent(QPaintEvent*) {
    const AppPalette& palette = AppPalette::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insets of half a pixel put the middle of the 1 px border on pixel centres, so the whole
    // stroke falls inside the widget. The bottom also gives up kGapBelow, which leaves room for
    // the shadow and a gap to whatever follows.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kGapBelow);
    // Painted from back to front: the shadow, the surface over it, then the border, which the fill
    // would otherwise partly cover.
    paintBoxShadow(painter, card, kRadius, softShadow(palette.shadow));
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(shape, palette.surface);
    painter.setPen(QPen(palette.border, 1));
    painter.drawPath(shape);
}

} // namespace ravolin
