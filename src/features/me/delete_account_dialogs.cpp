/*
 * Asks the user two questions in a row before an account is deleted and reports the outcome as a
 * single bool; the deletion itself is left to the caller. The first question is a plain confirm
 * dialog, and the second shows a widget in a modal sheet whose delete button stays disabled until
 * a fixed word is typed. That word depends on the language and is taken once, when the widget is
 * built, so prompt, hint and comparison agree. The sheet carries the answer from the buttons back
 * to the waiting coroutine, and closing it without an answer counts as a refusal.
 */
#include "features/me/delete_account_dialogs.h"

#include "core/async/object_lifetime.h"
#include "core/l10n/localizations_scope.h"
#include "core/theme/app_palette.h"
#include "core/theme/color_math.h"
#include "core/theme/text_style.h"
#include "core/ui/modal_sheet.h"
#include "core/ui/themed_text.h"
#include "features/auth/ui/form_text_field.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace ravolin {

using namespace Qt::StringLiterals;

// Both words must stay in capitals, because onEdited compares them with input it has upper-cased;
// a word with a small letter could not be matched.
QString deleteConfirmWord(const AppLocalizations& texts) {
    return isMongolian(texts) ? u"УСТГАХ"_s : u"DELETE"_s;
}

QCoro::Task<bool> showDeleteAccountWarning(QWidget* context) {
    const bool mn = isMongolian(appLocalizationsOf(context));
    ConfirmDialog dialog;
    dialog.title = mn ? u"Бүртгэлээ устгах уу?"_s : u"Delete your account?"_s;
    dialog.text =
        mn ? u"Таны нэр, танилцуулга, профайл зураг, имэйл, утасны дугаар устаж, пост, сэтгэгдэл, like тань арилж, та "
             u"группүүдээсээ гарч, хадгалсан пост тань арилж, энэ утсан дээрх чатын түүх арилна. Таны илгээсэн мессеж, "
             u"дуудлагын түүх харилцсан хүмүүсийн чатад «Устгагдсан хэрэглэгч» нэрээр үлдэнэ. Устгасан бүртгэлийг сэргээх "
             u"боломжгүй."_s
           : u"Your name, bio, profile photo, email and phone number are deleted, your posts, comments and likes are "
             u"removed, you leave your groups, your saved posts are removed, and the chat history on this phone is erased. "
             u"Messages you sent and your call history stay in the other people's chats as “Deleted user”. A deleted "
             u"account cannot be restored."_s;
    dialog.cancelText = mn ? u"Болих"_s : u"Cancel"_s;
    dialog.confirmText = mn ? u"Үргэлжлүүлэх"_s : u"Continue"_s;
    dialog.cancelKey = u"deleteCancel"_s;
    dialog.confirmKey = u"deleteContinue"_s;
    co_return co_await showConfirmDialog(context, std::move(dialog));
}

DeleteAccountDialog::DeleteAccountDialog(const AppLocalizations& texts, const AppPalette& palette, QWidget* parent)
    : QWidget(parent), m_word(deleteConfirmWord(texts)), m_field(new FormTextField(u"deleteWord"_s)) {
    // The prompt and the buttons get their language here, once; the widget has no handling for a
    // later language change.
    setObjectName(u"deleteAccountDialog"_s);
    const bool mn = isMongolian(texts);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 4, 16, 0);
    column->setSpacing(14);
    auto* title = new ThemedText(mn ? u"Баталгаажуулах"_s : u"Confirm"_s, TextStyle(18, QFont::ExtraBold), PaletteRole::textPrimary);
    title->setWordWrap(true);
    auto* prompt = new ThemedText(mn ? u"Бүртгэлээ устгахын тулд "_s + m_word + u" гэж бичнэ үү"_s
                                     : u"Type "_s + m_word + u" to delete your account"_s,
                                  TextStyle(15, QFont::Normal), PaletteRole::textPrimary);
    prompt->setObjectName(u"deletePrompt"_s);
    prompt->setWordWrap(true);
    m_field->setHint(m_word);
    m_field->lineEdit()->setAccessibleName(m_word);
    m_field->setContentsMargins(0, 0, 8, 0);
    // textEdited fires for the user's edits but not for setText, so the setText inside onEdited
    // does not call it again.
    connect(m_field->lineEdit(), &QLineEdit::textEdited, this, [this] { onEdited(); });
    m_cancel = dialogButton(mn ? u"Болих"_s : u"Cancel"_s, u"deleteCancel"_s, palette.accent, this);
    m_delete = dialogButton(mn ? u"Устгах"_s : u"Delete"_s, u"deleteConfirm"_s, palette.danger, this);
    // Faint until the word is typed.
    const QColor faint = withOpacity(palette.danger, 0.4);
    // The rule is appended to the button's existing style sheet, since setStyleSheet replaces the
    // whole sheet and would otherwise drop the button's normal look.
    m_delete->setStyleSheet(m_delete->styleSheet() + u"QPushButton:disabled { color: rgba(%1, %2, %3, %4); }"_s.arg(faint.red())
                                                         .arg(faint.green())
                                                         .arg(faint.blue())
                                                         .arg(faint.alpha()));
    // onEdited runs only after an edit, so without this the button could be pressed while the
    // field is still empty.
    m_delete->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addWidget(title);
    column->addWidget(prompt);
    column->addWidget(m_field);
    column->addLayout(buttons);
}

void DeleteAccountDialog::onEdited() {
    // Typed in capitals, the cursor kept where it was.
    QLineEdit* line = m_field->lineEdit();
    const QString upper = line->text().toUpper();
    if (upper != line->text()) {
        // Read before setText, which moves the cursor to the end; without restoring it, a letter
        // typed in the middle of the word would throw the user out of position.
        const int cursor = line->cursorPosition();
        line->setText(upper);
        line->setCursorPosition(cursor);
    }
    // Spaces around the word are forgiven: " delete " becomes "DELETE" and enables the button,
    // while "DELET" disables it again.
    m_delete->setEnabled(line->text().trimmed().toUpper() == m_word);
}

QCoro::Task<bool> showDeleteAccountConfirm(QWidget* context) {
    auto* dialog = new DeleteAccountDialog(appLocalizationsOf(context), AppPalette::of(context));
    ModalSheet* sheet = ModalSheet::open(context, dialog, ModalSheet::Placement::centre);
    // The sheet is the context object of both connections, so they end with it and the captured
    // pointer is not used after that.
    QObject::connect(dialog->cancelButton(), &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant(false)); });
    QObject::connect(dialog->deleteButton(), &QPushButton::clicked, sheet, [sheet] { sheet->finish(QVariant(true)); });
    dialog->field()->lineEdit()->setFocus();
    const std::optional<QVariant> answer = co_await sheet->result();
    // An empty answer means the sheet ended without either button, which must count as no.
    co_return answer && answer->toBool();
}

QCoro::Task<bool> confirmAccountDeletion(QWidget* context) {
    // The guard throws once context is gone, so the second question is not opened on a deleted
    // widget. A refusal here returns before the word is asked for.
    if (!co_await lifetimeOf(context).guard(showDeleteAccountWarning(context))) {
        co_return false;
    }
    co_return co_await lifetimeOf(context).guard(showDeleteAccountConfirm(context));
}

} // namespace ravolin
