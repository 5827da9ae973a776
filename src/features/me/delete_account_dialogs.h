#pragma once

#include <QCoroTask>
#include <QWidget>

class QPushButton;

namespace ravolin {

class AppLocalizations;
class FormTextField;
struct AppPalette;

// The first question before deleting the account: what goes with it. True only for
// "Continue"; "Cancel", Escape and a click beside the dialog answer false.
QCoro::Task<bool> showDeleteAccountWarning(QWidget* context);

// The second question: the user types the word ("DELETE", or "УСТГАХ" in Mongolian) to
// enable "Delete". True only for "Delete"; anything else answers false. Each time it
// opens with an empty field.
QCoro::Task<bool> showDeleteAccountConfirm(QWidget* context);

// Both questions, the second only after "Continue" on the first; true when both were
// confirmed. Ends with LifetimeEnded when context goes meanwhile.
QCoro::Task<bool> confirmAccountDeletion(QWidget* context);

// The word that confirms the deletion in the language of texts.
QString deleteConfirmWord(const AppLocalizations& texts);

// The content of the second question: the prompt, the field that turns what is typed
// into capitals, and the two buttons; "Delete" is enabled only while the typed text,
// trimmed and in capitals, is the word.
class DeleteAccountDialog final : public QWidget {
    Q_OBJECT
public:
    DeleteAccountDialog(const AppLocalizations& texts, const AppPalette& palette, QWidget* parent = nullptr);

    FormTextField* field() const { return m_field; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    void onEdited();

    QString m_word;
    FormTextField* m_field;
    QPushButton* m_cancel;
    QPushButton* m_delete;
};

} // namespace ravolin
