/*
 * Shows the report form in a modal sheet, sends the report, then thanks the user and offers to
 * block the person. reportChatPeer picks the person and calls reportUser, which opens a
 * ReportSheet and waits for its result. The send button runs submitReport through a SubmitGuard;
 * success calls the sheet's callback, which finishes the sheet with true and lets reportUser go
 * on. The chosen reason, the sheet's own error and the guard's state are drawn in one place,
 * refresh(). Waits go through a lifetime guard, because the widgets may be gone when the answer
 * comes.
 */
#include "features/people/report_sheet.h"

#include "core/async/detach.h"
#include "core/async/object_lifetime.h"
#include "core/async/outcome_of.h"
#include "core/async/time_providers.h"
#include "core/l10n/error_texts.h"
#include "core/l10n/localizations_scope.h"
#include "core/net/api_error.h"
#include "core/theme/text_style.h"
#include "core/ui/form_error_text.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/primary_action_button.h"
#include "core/ui/snack_bar_host.h"
#include "core/ui/submit_guard.h"
#include "core/ui/themed_text.h"
#include "core/ui/typed_limit.h"
#include "core/util/graphemes.h"
#include "features/people/blocks_controller.h"

#include <QButtonGroup>
#include <QEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The order of the radio buttons. m_reasons is filled in the same order, and retranslate() pairs
// the two lists by index.
const QList<ReportReason> kReasons{ReportReason::spam, ReportReason::abuse, ReportReason::sexual, ReportReason::violence, ReportReason::other};

QString reasonLabel(const QWidget* context, ReportReason reason) {
    switch (reason) {
    case ReportReason::spam:
        return localizedText(context, u"Spam"_s, u"Спам"_s);
    case ReportReason::abuse:
        return localizedText(context, u"Abuse or harassment"_s, u"Доромжлол, дарамт"_s);
    case ReportReason::sexual:
        return localizedText(context, u"Sexual content"_s, u"Бэлгийн шинжтэй агуулга"_s);
    case ReportReason::violence:
        return localizedText(context, u"Violence or threats"_s, u"Хүчирхийлэл, заналхийлэл"_s);
    case ReportReason::other:
        break;
    }
    return localizedText(context, u"Something else"_s, u"Бусад"_s);
}

// Counts code points, not the UTF-16 units of QString::size(): an emoji outside the basic plane is
// 1 here and 2 there.
qsizetype codePoints(const QString& text) {
    return text.toUcs4().size();
}

} // namespace

ReportSheet::ReportSheet(ProviderContainer& container, ReportTarget target, std::optional<CancelToken> cancelToken, std::function<void()> onSent,
                         QWidget* parent)
    : QWidget(parent), m_container(container), m_target(std::move(target)), m_cancelToken(std::move(cancelToken)), m_onSent(std::move(onSent)) {
    setObjectName(u"reportSheet"_s);
    // Made first, because refresh() reads the guard's error, busy state and cooldown.
    m_guard = new SubmitGuard(this, container.read(timerFactoryProvider));
    connect(m_guard, &SubmitGuard::changed, this, [this] { refresh(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 4);
    column->setSpacing(10);
    m_title = new ThemedText(QString(), TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary, this);
    m_title->setObjectName(u"reportTitle"_s);
    column->addWidget(m_title);
    // A button group is exclusive by default, so picking one reason clears the one before, and a
    // picked reason can be changed but not taken back by the user.
    auto* group = new QButtonGroup(this);
    for (ReportReason reason : kReasons) {
        auto* radio = new QRadioButton(this);
        radio->setObjectName(u"reason-"_s + toString(reason).mid(QStringView(u"ReportReason.").size()));
        radio->setFont(TextStyle(15).font());
        group->addButton(radio);
        // A change of choice toggles two buttons, the old one off and the new one on. Only the one
        // going on may set m_reason, or the old reason could overwrite the new one.
        connect(radio, &QRadioButton::toggled, this, [this, reason](bool on) {
            if (on) {
                m_reason = reason;
                refresh();
            }
        });
        m_reasons << radio;
        column->addWidget(radio);
    }
    m_noteLabel = new ThemedText(QString(), TextStyle(13, QFont::DemiBold), PaletteRole::textSecondary, this);
    column->addWidget(m_noteLabel);
    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(u"reportNote"_s);
    m_note->setFont(TextStyle(15).font());
    // The field is 2 to 5 lines high plus 16 pixels: with a line spacing of 20, from 56 to 116.
    const int line = m_note->fontMetrics().lineSpacing();
    m_note->setMinimumHeight(2 * line + 16);
    m_note->setMaximumHeight(5 * line + 16);
    limitTypedCharacters(m_note, kMaxNote);
    // refresh() also uses the counter, the error text and the send button, which are made further
    // down, so nothing may change the note or check a reason before they exist.
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    column->addWidget(m_note);
    m_counter = new ThemedText(QString(), TextStyle(11), PaletteRole::textSecondary, this);
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    m_error = new FormErrorText(QString(), this);
    m_error->setObjectName(u"reportError"_s);
    column->addWidget(m_error);
    // Made without a parent; addWidget gives it to this sheet. The click callback is no coroutine,
    // so the task is detached instead of awaited.
    m_send = new PrimaryActionButton(QString(), [this] { detach(submitReport(), u"report: not sent"_s); }, u"sendReport"_s);
    column->addWidget(m_send);
    // The labels were made empty. Without a LocalizationsScope yet, retranslate() returns early
    // and event() fills them later, so refresh() is called on its own to set the button and error
    // states anyway.
    retranslate();
    refresh();
}

// The first id present decides, so a target with both a messageId and a roomId is titled as a
// message.
QString ReportSheet::title() const {
    if (m_target.messageId) {
        return localizedText(this, u"Report message"_s, u"Мессежийн тухай гомдол"_s);
    }
    if (m_target.postId) {
        return localizedText(this, u"Report post"_s, u"Постын гомдол"_s);
    }
    if (m_target.commentId) {
        return localizedText(this, u"Report comment"_s, u"Comment-ийн гомдол"_s);
    }
    if (m_target.roomId) {
        return localizedText(this, u"Report group"_s, u"Группийн талаар гомдол гаргах"_s);
    }
    return localizedText(this, u"Report"_s, u"Гомдол гаргах"_s);
}

bool ReportSheet::event(QEvent* event) {
    if (needsTexts(this, event)) {
        retranslate();
    }
    return QWidget::event(event);
}

void ReportSheet::retranslate() {
    if (!LocalizationsScope::find(this)) {
        return;
    }
    m_title->setText(title());
    for (int i = 0; i < m_reasons.size(); ++i) {
        m_reasons[i]->setText(reasonLabel(this, kReasons[i]));
    }
    m_noteLabel->setText(localizedText(this, u"Details (optional)"_s, u"Нэмэлт тайлбар (заавал биш)"_s));
    m_send->setText(localizedText(this, u"Send"_s, u"Илгээх"_s));
    refresh();
}

// Draws the whole changeable state afresh, so callers set fields first and then call it. The
// counter shows graphemes, what a reader sees as one character, while submitReport() measures code
// points; an emoji joined from several code points counts 1 here and more there.
void ReportSheet::refresh() {
    m_counter->setText(QString::number(graphemeCount(m_note->toPlainText())) + u" / "_s + QString::number(kMaxNote));
    // The sheet's own error hides the guard's, which lets submitReport() put a more exact text in
    // its place.
    const std::optional<QString> error = m_ownError ? m_ownError : m_guard->errorText();
    m_error->setMessage(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    m_send->setActionEnabled(m_reason.has_value());
    m_send->setBusy(m_guard->busy());
    m_send->setCountdown(m_guard->cooldown().remaining());
}

QCoro::Task<> ReportSheet::submitReport() {
    if (!m_reason) {
        co_return;
    }
    // Measured after trimming, so blanks at the ends do not count towards the limit.
    const QString note = m_note->toPlainText().trimmed();
    if (codePoints(note) > kMaxNote) {
        m_ownError = localizedText(this, u"Details can be at most 500 characters"_s, u"Тайлбар 500 тэмдэгтээс ихгүй байна"_s);
        refresh();
        co_return;
    }
    // An error left from the last try would hide the guard's new one.
    m_ownError.reset();
    // The request gets copies of all it needs and no pointer to the sheet.
    const std::shared_ptr<ReportsApi> api = m_container.read(reportsApiProvider);
    const ReportTarget target = m_target;
    const ReportReason reason = *m_reason;
    const std::optional<CancelToken> token = m_cancelToken;
    // Shared with the request, which may outlive the sheet.
    const auto userGone = std::make_shared<bool>(false);
    const bool sent = co_await m_lifetime.guard(m_guard->submit([api, target, reason, note, token, userGone]() -> QCoro::Task<> {
        try {
            co_await api->send(target, reason, note, token);
        } catch (const ApiError& error) {
            if (error.code() == u"USER_NOT_FOUND"_s) {
                *userGone = true;
            }
            // Thrown on after the note is made, so that the guard still sees the failure.
            throw;
        }
    }));
    if (sent) {
        // The callback finishes the sheet, so nothing of the sheet is touched after it.
        m_onSent();
        co_return;
    }
    if (*userGone) {
        m_ownError = localizedText(this, u"This account no longer exists"_s, u"Энэ бүртгэл байхгүй болсон"_s);
    }
    refresh();
}

QCoro::Task<> reportUser(QWidget* context, ProviderContainer& container, bool alreadyBlocked, ReportTarget target,
                         std::optional<CancelToken> cancelToken) {
    // Held by the sheet's own callback, which may run after this coroutine ended.
    auto sheet = std::make_shared<ModalSheet*>(nullptr);
    // The callback needs the sheet, and the sheet needs this content first. The shared slot
    // therefore starts as null and is filled by the next line, before the user can send anything.
    auto* content = new ReportSheet(container, target, cancelToken, [sheet] { (*sheet)->finish(QVariant(true)); });
    *sheet = ModalSheet::open(context, content);
    const std::optional<QVariant> result = co_await lifetimeOf(context).guard((*sheet)->result());
    // No result, or one that is not true, means the sheet closed without a sent report: no thanks
    // and no question about blocking.
    if (!result || !result->toBool()) {
        co_return;
    }
    if (SnackBarHost* host = SnackBarHost::find(context)) {
        host->enqueue(localizedText(context, u"Report sent. Thank you."_s, u"Гомдол илгээлээ. Баярлалаа."_s));
    }
    if (alreadyBlocked) {
        co_return;
    }
    const bool alsoBlock = co_await lifetimeOf(context).guard(
        showConfirmDialog(context, ConfirmDialog{.text = localizedText(context, u"Block this person too?"_s, u"Мөн блоклох уу?"_s),
                                                 .cancelText = localizedText(context, u"No"_s, u"Үгүй"_s),
                                                 .confirmText = localizedText(context, u"Yes"_s, u"Тийм"_s),
                                                 .cancelKey = u"alsoBlockNo"_s,
                                                 .confirmKey = u"alsoBlockYes"_s}));
    if (!alsoBlock) {
        co_return;
    }
    const std::shared_ptr<BlocksController> controller = container.read(blocksControllerProvider);
    // outcomeOf hands a failed block back as a value, so the error can be shown below instead of
    // leaving this coroutine as an exception.
    const std::exception_ptr failure =
        (co_await lifetimeOf(context).guard(outcomeOf([controller, target, cancelToken] { return controller->block(target.userId, cancelToken); })))
            .failure;
    if (!failure) {
        co_return;
    }
    SnackBarHost* host = SnackBarHost::find(context);
    // errorMessage may give no text for a failure; then nothing is shown. The current message,
    // perhaps still the thanks, is hidden first so that the error need not wait behind it.
    if (const std::optional<QString> text = errorMessage(appLocalizationsOf(context), failure); text && host) {
        host->hideCurrent();
        host->enqueue(*text);
    }
}

QCoro::Task<> reportChatPeer(QWidget* screen, ProviderContainer& container, ChatRoom room, std::optional<QString> messageId,
                             std::optional<qint64> userId, CancelToken cancelToken) {
    // A given userId wins over the room's peer, as when one member of a group is reported.
    const qint64 reported = userId ? *userId : (room.peer ? room.peer->id : 0);
    // Only a block of my own skips the question about blocking; one by the other person does not.
    // No roomId is set, so the sheet is titled "Report message" with a messageId and plain
    // "Report" without.
    co_await reportUser(screen, container, room.blocked == BlockedBy::me, ReportTarget{.userId = reported, .messageId = messageId}, cancelToken);
}

} // namespace ravolin
