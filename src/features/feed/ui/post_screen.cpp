/*
 * Shows one post with its comments and a field for writing one. rebuild watches the post, its
 * comments and the hidden authors, and shows one of four bodies: spinner, unavailable, failure
 * with retry, or content. The reply target, the typed text and the send guard live on the page
 * itself, so a change to them asks for a rebuild. Sending and deleting both go through
 * changeComments, which changes the comment list first and then hands the result to the post sync.
 * Their requests work on copies, as the page may close while they run.
 */
#include "features/feed/ui/post_screen.h"

#include "core/async/detach.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_style.h"
#include "core/ui/app_lifecycle.h"
#include "core/ui/auth_screen_parts.h"
#include "core/ui/divider.h"
#include "core/ui/failure_snack.h"
#include "core/ui/form_error_text.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/navigation.h"
#include "core/ui/profile_avatar.h"
#include "core/ui/progress_spinner.h"
#include "core/ui/rv_icon_button.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/ui/typed_limit.h"
#include "core/util/relative_time.h"
#include "features/feed/hidden_post_authors.h"
#include "features/feed/post_list_providers.h"
#include "features/feed/post_sync.h"
#include "features/feed/ui/feed_texts.h"
#include "features/feed/ui/lazy_list_view.h"
#include "features/feed/ui/painted_text.h"
#include "features/feed/ui/post_card.h"
#include "features/feed/ui/post_list_rows.h"
#include "features/media/media_cache_manager.h"
#include "features/people/report_sheet.h"
#include "features/feed/ui/screen_title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// A comment's avatar.
constexpr qreal kCommentAvatar = 30;
// The comment field's height in lines, least and most, as the text grows.
constexpr int kFieldMinLines = 1;
constexpr int kFieldMaxLines = 4;

// The text centred in the rest of the page.
ThemedText* centredText(const QString& key, QWidget* parent) {
    auto* text = new ThemedText(QString(), TextStyle(15, QFont::DemiBold), PaletteRole::textSecondary, parent);
    text->setObjectName(key);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    return text;
}

// Whether failure says that the post is gone.
bool isPostGone(const std::exception_ptr& failure) {
    // An exception_ptr can only be examined by throwing it again. Anything but an ApiError counts
    // as not gone, so the reader is offered a retry.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError& error) {
        return isPostNotFound(error);
    } catch (...) {
        return false;
    }
}

// Runs change on the comments of postId, which stay loaded meanwhile (a page that closes
// still sees its comment counted), and brings the counters and previews of post in step
// with the list it answers.
QCoro::Task<> changeComments(ProviderContainer& providers, qint64 postId, Post post, std::shared_ptr<PostSync> sync,
                             std::function<QCoro::Task<std::optional<CommentList>>(PostCommentsNotifier&)> change) {
    // The callback does nothing: holding the Subscription until the coroutine ends is what counts.
    const Subscription keep = providers.listen(postCommentsProvider(postId), [](const auto&, const auto&) {});
    const std::optional<CommentList> comments = co_await change(providers.read(postCommentsProvider(postId).notifier()));
    // Without a list there is nothing to bring in step, and a change that throws never gets this
    // far, so the counters stay as they were.
    if (comments) {
        sync->applyComments(post, QList<PostComment>(comments->items().begin(), comments->items().end()));
    }
}

} // namespace

// Builds the row empty; setComment fills it, and may do so many times as the list gives the row
// other comments. Name, time and body let the mouse through so that presses on them reach the
// item, while the avatar keeps a tap of its own.
CommentItem::CommentItem(ProviderContainer& container, QWidget* parent) : TapTarget(parent), m_container(container) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(10);
    m_avatar = new ProfileAvatar(container.read(mediaCacheManagerProvider), 0, QString(), kCommentAvatar, this);
    m_avatar->setOnTap([this] {
        // Read when tapped, not when built: the row may have been given another comment by then.
        if (m_comment) {
            const Navigation navigation = m_container.read(navigationProvider);
            navigation.push(userLocation(currentLocation(navigation), m_comment->author.id));
        }
    });
    row->addWidget(m_avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    m_name = new PaintedText(TextStyle(14), PaletteRole::textPrimary, this);
    m_name->setMaxLines(1);
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_time = new ThemedText(QString(), TextStyle(11), PaletteRole::textSecondary, this);
    m_time->setAttribute(Qt::WA_TransparentForMouseEvents);
    first->addWidget(m_name, 1);
    first->addWidget(m_time);
    column->addLayout(first);
    m_text = new PaintedText(TextStyle(14), PaletteRole::textPrimary, this);
    m_text->setObjectName(u"commentBody"_s);
    m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(m_text);
    row->addLayout(column, 1);
}

void CommentItem::setComment(const PostComment& comment) {
    m_comment = comment;
    setObjectName(u"comment-"_s + QString::number(comment.id));
    const QString name = comment.author.displayNameOrEmpty();
    m_avatar->setColorNumber(comment.author.id);
    m_avatar->setName(name);
    m_avatar->setSemanticLabel(name);
    // Set even without a photo, as an empty id and link, so that a reused row does not keep those
    // of the author before.
    m_avatar->setPhotoLink(comment.author.avatar ? comment.author.avatar->id : QString(),
                           comment.author.avatar ? QUrl(comment.author.avatar->url) : QUrl());
    QList<TextRun> runs{TextRun{name, QFont::Bold}};
    if (comment.replyTo) {
        runs << TextRun{u" ▸ "_s + comment.replyTo->displayNameOrEmpty(), QFont::Normal};
    }
    m_name->setRuns(runs);
    // The time needs localized texts; a row that is not yet under a scope leaves its time label as
    // it was.
    if (LocalizationsScope::find(this)) {
        m_time->setText(formatRelativeTime(appLocalizationsOf(this), comment.createdAt.toDateTime(), *m_container.read(clockProvider)));
    }
    m_text->setText(comment.text);
}

// Builds the widgets once and connects them; most texts and the choice of what is visible are left
// to rebuild. The guard comes first because rebuild, through canSend, depends on it.
PostScreen::PostScreen(qint64 postId, QWidget* parent) : ConsumerWidget(parent), m_postId(postId) {
    setObjectName(u"PostScreen"_s);
    m_guard = new SubmitGuard(this, read(timerFactoryProvider));
    // The guard's state decides whether the send button works and which error shows, and both are
    // set in rebuild.
    connect(m_guard, &SubmitGuard::changed, this, [this] { requestRebuild(); });

    m_back = new RvIconButton(AppIcon::arrowBack, QString(), [this] {
        const Navigation navigation = read(navigationProvider);
        goBack(navigation, tabRootOf(currentLocation(navigation)));
    }, RvIconButtonVariant::outlined);
    m_back->setObjectName(u"postBack"_s);
    m_title = new ThemedText(QString(), TextStyle(20, QFont::ExtraBold), PaletteRole::textPrimary);
    QHBoxLayout* bar = screenTitleBar(m_back, m_title);

    m_spinner = new ProgressSpinner(this);
    // Shares its object name with m_failureText; the two belong to different bodies, of which one
    // shows at a time.
    m_unavailable = centredText(u"postError"_s, this);
    m_failure = new QWidget(this);
    auto* failureColumn = new QVBoxLayout(m_failure);
    failureColumn->addStretch(1);
    m_failureText = centredText(u"postError"_s, m_failure);
    failureColumn->addWidget(m_failureText);
    m_retry = new QPushButton(m_failure);
    m_retry->setObjectName(u"postRetry"_s);
    setButtonVariant(m_retry, ButtonVariant::tonal);
    // rebuild watches this provider, so the outcome of the new load reaches the page without
    // further calls here.
    connect(m_retry, &QPushButton::clicked, this, [this] { container().invalidate(postProvider(m_postId)); });
    failureColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    failureColumn->addStretch(1);

    // The card and the states of the comments (spinner, none yet, retry) go into the list's
    // header, so they form one column with the comments instead of taking a fixed part of the
    // page.
    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    m_card = new PostCard(container(), true, [this] { focusField(); }, header);
    headerColumn->addWidget(m_card);
    m_commentsSpinner = new ProgressSpinner(header, 28);
    headerColumn->addWidget(m_commentsSpinner, 0, Qt::AlignHCenter);
    m_noComments = centredText(u"noComments"_s, header);
    headerColumn->addWidget(m_noComments);
    m_commentsRetry = new QPushButton(header);
    m_commentsRetry->setObjectName(u"commentsRetry"_s);
    setButtonVariant(m_commentsRetry, ButtonVariant::text);
    connect(m_commentsRetry, &QPushButton::clicked, this, [this] { container().invalidate(postCommentsProvider(m_postId)); });
    headerColumn->addWidget(m_commentsRetry, 0, Qt::AlignHCenter);

    m_model = new CommentListModel(this);
    m_list = new LazyListView;
    m_list->setObjectName(u"commentList"_s);
    m_list->setColumn(kPostColumnWidth, kPostColumnMargin);
    m_list->setModel(m_model, LazyListView::RowWidgets{
                                  [this] {
                                      auto* item = new CommentItem(container());
                                      item->setOnTap([this, item] {
                                          if (item->comment()) {
                                              replyTo(*item->comment());
                                          }
                                      });
                                      item->setOnLongPress([this, item] {
                                          if (item->comment()) {
                                              // openCommentMenu takes its comment by value, so the
                                              // menu keeps acting on the one pressed even if the
                                              // row is given another while the sheet is open.
                                              detach(openCommentMenu(*item->comment()), u"post: comment menu not shown"_s);
                                          }
                                      });
                                      return item;
                                  },
                                  [this](QWidget* item, int row) { static_cast<CommentItem*>(item)->setComment(m_model->itemAt(row)); },
                              });
    m_list->setHeader(header);

    auto* box = new QWidget;
    box->setObjectName(u"commentBox"_s);
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 0, 16, 12);
    boxColumn->setSpacing(6);
    boxColumn->addWidget(new Divider(box));
    m_error = new FormErrorText(QString(), box);
    m_error->setObjectName(u"commentError"_s);
    boxColumn->addWidget(m_error);
    m_replyBar = new QWidget(box);
    auto* replyRow = new QHBoxLayout(m_replyBar);
    replyRow->setContentsMargins(0, 0, 0, 0);
    m_replyingTo = new ThemedText(QString(), TextStyle(13, QFont::Bold), PaletteRole::textPrimary, m_replyBar);
    m_replyingTo->setObjectName(u"replyingTo"_s);
    replyRow->addWidget(m_replyingTo, 1);
    m_cancelReply = new QPushButton(m_replyBar);
    m_cancelReply->setObjectName(u"cancelReply"_s);
    setButtonVariant(m_cancelReply, ButtonVariant::text);
    // Only the reply target goes; the typed text stays and would be sent as a plain comment.
    connect(m_cancelReply, &QPushButton::clicked, this, [this] {
        m_replyTo.reset();
        requestRebuild();
    });
    replyRow->addWidget(m_cancelReply);
    boxColumn->addWidget(m_replyBar);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    m_field = new QPlainTextEdit(box);
    m_field->setObjectName(u"commentText"_s);
    m_field->setFont(TextStyle(15).font());
    // Tab moves the focus on instead of typing a tab, so the keyboard can leave the field.
    m_field->setTabChangesFocus(true);
    // Measured after the font is set, as the heights depend on it. With a line spacing of 20 the
    // field is at least 1 * 20 + 16 = 36 and at most 4 * 20 + 16 = 96 high.
    const int line = m_field->fontMetrics().lineSpacing();
    m_field->setMinimumHeight(kFieldMinLines * line + 16);
    m_field->setMaximumHeight(kFieldMaxLines * line + 16);
    fieldRow->addWidget(m_field, 1);
    // rebuild replaces this handler, and takes it away while nothing can be sent.
    m_send = new RvIconButton(AppIcon::send, QString(), [this] { detach(sendComment(), u"post: comment not sent"_s); },
                              RvIconButtonVariant::primary, box);
    m_send->setObjectName(u"sendComment"_s);
    fieldRow->addWidget(m_send, 0, Qt::AlignBottom);
    boxColumn->addLayout(fieldRow);
    limitTypedCharacters(m_field, kMaxComment);
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        // Only a real edit clears the error; a send in progress keeps it as it is.
        if (m_field->toPlainText() != m_lastText && !m_guard->busy()) {
            m_guard->setErrorText(std::nullopt);
        }
        // textChanged also comes for changes of formatting alone; the remembered text is what
        // tells those from an edit. The rebuild that follows lets the send button go by the new
        // text.
        m_lastText = m_field->toPlainText();
        requestRebuild();
    });

    m_content = new QWidget(this);
    auto* contentColumn = new QVBoxLayout(m_content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    // The stretch gives the list all spare height, so the box below grows with its field at the
    // list's expense.
    contentColumn->addWidget(m_list, 1);
    contentColumn->addWidget(box);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addLayout(bar);
    // The four bodies share the space under the bar, which works because rebuild hides all but one
    // of them.
    page->addWidget(m_spinner, 1, Qt::AlignCenter);
    page->addWidget(m_unavailable, 1);
    page->addWidget(m_failure, 1);
    page->addWidget(m_content, 1);

    // The connection is kept so that the destructor can end it.
    m_lifecycle = connect(read(appLifecycleProvider).get(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) {
            detach(read(postSyncProvider)->reloadPost(m_postId), u"post: not reloaded"_s);
        }
    });
    // Must stay last: rebuild uses nearly all the widgets made above.
    rebuildNow();
}

PostScreen::~PostScreen() {
    // Left to itself, Qt would end this connection only in the QObject destructor, after this
    // class's own members are gone.
    disconnect(m_lifecycle);
    m_guard->dispose();
}

bool PostScreen::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        requestRebuild();
    }
    return ConsumerWidget::event(event);
}

// Needs a guard that accepts a submit, comments that have loaded at least once, and text beyond
// whitespace. rebuild uses it to enable the button, and sendComment asks again because things may
// have changed since that rebuild.
bool PostScreen::canSend() const {
    return m_guard->canSubmit() && m_commentsLoaded && !m_field->toPlainText().trimmed().isEmpty();
}

void PostScreen::rebuild() {
    // All three watches come before the first return, so the page follows each of them even while
    // it shows a spinner or has no texts yet.
    const AsyncValue<Post>& post = watch(postProvider(m_postId));
    const AsyncValue<CommentList>& comments = watch(postCommentsProvider(m_postId));
    const QSet<qint64>& hidden = watch(hiddenPostAuthorsProvider);
    if (!LocalizationsScope::find(this)) {
        return;
    }
    const AppLocalizations& texts = appLocalizationsOf(this);
    m_title->setText(pickText(this, u"Post"_s, u"Пост"_s));
    m_back->setToolTip(pickText(this, u"Back"_s, u"Буцах"_s));
    const QString unavailable = pickText(this, u"This post is not available"_s, u"Энэ пост харагдах боломжгүй"_s);

    enum class Body { loading, unavailable, failure, content };
    Body body = Body::content;
    // The order matters: value() is read only once loading and error are both ruled out.
    if (post.isLoading()) {
        body = Body::loading;
    } else if (post.hasError()) {
        // A post that is gone gets a plain notice, since trying again would not help; other errors
        // get their message and the retry button.
        body = isPostGone(post.error()) ? Body::unavailable : Body::failure;
        m_failureText->setText(errorMessage(texts, post.error()).value_or(genericErrorText(texts)));
    } else if (hidden.contains(post.value().author.id)) {
        // A post by an author in the hidden set looks the same as one that is gone. As the set is
        // watched, hiding the author while the page is open switches the body at once.
        body = Body::unavailable;
    }
    m_spinner->setVisible(body == Body::loading);
    m_unavailable->setVisible(body == Body::unavailable);
    m_unavailable->setText(unavailable);
    m_failure->setVisible(body == Body::failure);
    m_retry->setText(pickText(this, u"Try again"_s, u"Дахин оролдох"_s));
    m_content->setVisible(body == Body::content);
    // The content is only hidden, so m_post, the typed text and the reply target are kept and are
    // there again when it returns.
    if (body != Body::content) {
        return;
    }
    m_post = post.value();
    m_card->setPost(*m_post);
    showComments(comments);

    showGuardError(m_error, *m_guard);
    m_replyBar->setVisible(m_replyTo.has_value());
    if (m_replyTo) {
        const QString name = m_replyTo->displayNameOrEmpty();
        m_replyingTo->setText(pickText(this, u"Reply to "_s + name, name + u"-д хариулах"_s));
    }
    m_cancelReply->setText(pickText(this, u"Cancel"_s, u"Болих"_s));
    m_field->setPlaceholderText(pickText(this, u"Write a comment"_s, u"Comment бичих"_s));
    m_send->setToolTip(pickText(this, u"Send"_s, u"Илгээх"_s));
    m_send->setAccessibleName(m_send->toolTip());
    // An empty function leaves the button without an action. What canSend looks at (typed text,
    // guard, loaded comments) must therefore lead to a rebuild whenever it changes.
    m_send->setOnPressed(canSend() ? std::function<void()>([this] { detach(sendComment(), u"post: comment not sent"_s); })
                                   : std::function<void()>());
}

// A list already held outranks the state of the load: while it is being reloaded, or after that
// fails, the old comments stay and neither spinner nor retry shows. Those two are for a page that
// has no list at all.
void PostScreen::showComments(const AsyncValue<CommentList>& comments) {
    const AppLocalizations& texts = appLocalizationsOf(this);
    const CommentList* list = comments.valueOrNull();
    // Once true it stays true, so a later reload that fails does not stop the reader from sending.
    m_commentsLoaded = m_commentsLoaded || list;
    const bool loading = comments.isLoading() && !list;
    const bool failed = !loading && comments.hasError() && !list;
    m_commentsSpinner->setVisible(loading);
    m_commentsRetry->setVisible(failed);
    if (failed) {
        m_commentsRetry->setText(errorMessage(texts, comments.error()).value_or(genericErrorText(texts)) + u" · "_s +
                                 pickText(this, u"Try again"_s, u"Дахин оролдох"_s));
    }
    // A missing list is not an empty one: while loading or after a failure, nothing claims that
    // there are no comments.
    m_noComments->setVisible(list && list->isEmpty());
    m_noComments->setText(pickText(this, u"No comments yet"_s, u"Comment алга байна"_s));
    m_model->setList(list ? *list : CommentList());
}

void PostScreen::focusField() {
    m_field->setFocus(Qt::OtherFocusReason);
}

void PostScreen::replyTo(const PostComment& comment) {
    // A tap on one's own comment does nothing, in line with the menu, which leaves out Reply for
    // it.
    if (comment.mine) {
        return;
    }
    m_replyTo = comment.author;
    requestRebuild();
    focusField();
}

// Sends the typed text, as an answer if a reply target is set. The request captures copies and no
// page pointer, so it does not depend on the page staying open; the wait goes through
// lifetime().guard because the code after it uses the page's widgets again.
QCoro::Task<> PostScreen::sendComment() {
    const QString text = m_field->toPlainText().trimmed();
    if (text.isEmpty() || !m_post) {
        co_return;
    }
    // Counts code points, not UTF-16 units: an emoji of two units counts as one. This comes before
    // canSend so that a text that is too long gets an error message instead of being silently
    // ignored.
    if (text.toUcs4().size() > kMaxComment) {
        m_guard->setErrorText(pickText(this, u"A comment can be at most 500 characters"_s, u"Comment 500 тэмдэгтээс урт байж болохгүй"_s));
        co_return;
    }
    if (!canSend()) {
        co_return;
    }
    // Remembered as it was at the start, both to send it and to tell afterwards whether the reader
    // has picked another target.
    const std::optional<PostAuthor> replyTo = m_replyTo;
    const Post post = *m_post;
    const qint64 postId = m_postId;
    ProviderContainer* providers = &container();
    const std::shared_ptr<PostSync> sync = read(postSyncProvider);
    const bool sent = co_await lifetime().guard(m_guard->submit([providers, postId, text, replyTo, post, sync]() -> QCoro::Task<> {
        try {
            co_await changeComments(*providers, postId, post, sync,
                                    [text, replyTo](PostCommentsNotifier& comments) { return comments.addComment(text, replyTo); });
        } catch (const ApiError& error) {
            // A missing post is no failure of the comment: it is reported to the sync, and the
            // submit ends normally. Other errors are thrown on so that the guard learns of them.
            if (!isPostNotFound(error)) {
                throw;
            }
            sync->markPostGone(post);
        }
    }));
    // Text and reply target stay in place, so the reader can try again.
    if (!sent) {
        co_return;
    }
    // What was typed, or the answer chosen, while the comment went stays.
    if (m_field->toPlainText().trimmed() == text) {
        // Both sides are trimmed, so spaces added around the sent text meanwhile do not keep it in
        // the field.
        m_field->clear();
    }
    // Sent to A with A still chosen: true, and the target is cleared. Changed to B meanwhile:
    // false, and B stays. Sent without a target: true only if there is still none.
    const bool sameTarget = replyTo ? m_replyTo && m_replyTo->id == replyTo->id : !m_replyTo;
    if (sameTarget) {
        m_replyTo.reset();
    }
    requestRebuild();
}

QCoro::Task<> PostScreen::openCommentMenu(PostComment comment) {
    QList<SheetEntry> entries;
    // mine and canDelete are independent: someone else's comment that may be deleted offers all
    // three entries, one's own at most Delete.
    if (!comment.mine) {
        entries << SheetEntry{u"replyComment"_s, MediaIcon::reply, pickText(this, u"Reply"_s, u"Хариулах"_s), u"reply"_s};
        entries << SheetEntry{u"reportComment"_s, MediaIcon::flag, pickText(this, u"Report"_s, u"Гомдол гаргах"_s), u"report"_s};
    }
    if (comment.canDelete) {
        entries << SheetEntry{u"deleteComment"_s, MediaIcon::deleteBin, pickText(this, u"Delete"_s, u"Устгах"_s), u"delete"_s, true, true};
    }
    // One's own comment that cannot be deleted has no entries, so no empty sheet opens.
    if (entries.isEmpty()) {
        co_return;
    }
    const std::optional<QString> chosen = co_await lifetime().guard(showChoiceSheet(this, entries));
    // If nothing was chosen the optional is empty and equals none of the values, so the menu ends
    // without doing anything.
    if (chosen == u"reply"_s) {
        replyTo(comment);
    } else if (chosen == u"report"_s) {
        // Not blocked yet: after a sent report the sheet offers to block the author.
        co_await reportUser(this, container(), false, ReportTarget{comment.author.id, std::nullopt, std::nullopt, comment.id, std::nullopt},
                            std::nullopt);
    } else if (chosen == u"delete"_s) {
        co_await deleteComment(comment);
    }
}

QCoro::Task<> PostScreen::deleteComment(PostComment comment) {
    const bool confirmed = co_await lifetime().guard(
        confirmDeletion(this, u"Delete this comment?"_s, u"Энэ comment-ийг устгах уу?"_s, u"DeleteComment"_s));
    // Checked after the wait, when the reader has answered; without a post there are no counters
    // to bring in step.
    if (!confirmed || !m_post) {
        co_return;
    }
    // Copied after the question rather than before, so the sync gets the post as the page holds it
    // now, with changes that came while the dialog was open.
    const Post post = *m_post;
    const qint64 postId = m_postId;
    ProviderContainer* providers = &container();
    const std::shared_ptr<PostSync> sync = read(postSyncProvider);
    // Runs apart from the send guard, so a failed deletion leaves the comment field's error and
    // its send button alone. As with sending, the inner call captures copies and not the page.
    co_await runTellingFailure(this, [providers, postId, comment, post, sync] {
        return changeComments(*providers, postId, post, sync,
                              [comment](PostCommentsNotifier& comments) { return comments.removeComment(comment); });
    });
}

} // namespace ravolin
