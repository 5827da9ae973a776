#pragma once

#include "core/l10n/failure_texts.h"
#include "core/state/provider.h"
#include "core/util/error.h"
#include "features/people/phone_numbers.h"

#include <QCoroTask>
#include <QList>
#include <memory>
#include <optional>

namespace ravolin {

// What the contacts screen may do about reading the address book.
enum class ContactsAccess { allowed, limited, ask, settings, restricted };

// "ContactsAccess." + the value's name.
QString toString(ContactsAccess access);

// The platform's answers about read access to the contacts.
enum class ContactsPermission { granted, limited, denied, permanentlyDenied, restricted, notDetermined };

// Granted: allowed; limited (some contacts chosen): limited; denied or not asked yet: ask;
// permanently denied: settings; restricted by policy: restricted; anything else: none.
std::optional<ContactsAccess> contactsAccessFromPermission(ContactsPermission permission);

// The address book could not be read; its text is "Couldn't read your contacts".
class AddressBookError : public Error {
public:
    using Error::Error;
    QString typeName() const override { return QStringLiteral("AddressBookError"); }
};

// Adds the texts of the people features' own failures (the address book's).
void addPeopleFailureTexts(FailureTexts& texts);

// The app's way to the user's address book.
class AddressBook {
public:
    virtual ~AddressBook() = default;

    // Asks for read access where it was not given yet.
    virtual QCoro::Task<std::optional<ContactsAccess>> requestAccess() = 0;
    // The access now, asking nothing.
    virtual QCoro::Task<std::optional<ContactsAccess>> checkAccess() = 0;
    // Shows where the user gives the app access.
    virtual QCoro::Task<> openSettings() = 0;
    // Every contact with a phone number; fails with AddressBookError.
    virtual QCoro::Task<QList<AddressBookContact>> readContacts() = 0;
};

// The desktop's address book: a contacts file the user picks.
extern const Provider<std::shared_ptr<AddressBook>> addressBookProvider;

} // namespace ravolin
