#pragma once

#include "core/state/consumer_widget.h"

#include <QCoroTask>

class QLineEdit;

namespace ravolin {

class ContactsEntryCard;
class EmptyState;
class FormErrorText;
class PeoplePageBar;
class PrimaryActionButton;
class SubmitGuard;
class ThemedText;

// "/home/chats/find": looks one person up on the server by the full e-mail address or
// phone number ("personSearch", checked when submitted) and opens their profile; the
// signed-in user's own address opens the me tab. Where the device matches contacts, a
// card above leads there.
class FindPeopleScreen final : public ConsumerWidget {
    Q_OBJECT
public:
    explicit FindPeopleScreen(QWidget* parent);
    ~FindPeopleScreen() override;

    QCoro::Task<> submit();
    SubmitGuard& guard() const { return *m_guard; }

protected:
    void rebuild() override;
    bool event(QEvent* event) override;

private:
    PeoplePageBar* m_bar;
    ContactsEntryCard* m_contactsCard;
    EmptyState* m_prompt;
    ThemedText* m_fieldLabel;
    QLineEdit* m_field;
    FormErrorText* m_fieldError;
    FormErrorText* m_error;
    PrimaryActionButton* m_search;
    SubmitGuard* m_guard;
    std::optional<QString> m_validation;
};

} // namespace ravolin
