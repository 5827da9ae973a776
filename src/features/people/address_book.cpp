/*
 * Maps the platform's contacts permission to what the contacts screen may do, names those values
 * as text, and registers the localized message for a failed read of the address book.
 */
#include "features/people/address_book.h"

namespace ravolin {

using namespace Qt::StringLiterals;

QString toString(ContactsAccess access) {
    switch (access) {
    case ContactsAccess::allowed:
        return u"ContactsAccess.allowed"_s;
    case ContactsAccess::limited:
        return u"ContactsAccess.limited"_s;
    case ContactsAccess::ask:
        return u"ContactsAccess.ask"_s;
    case ContactsAccess::settings:
        return u"ContactsAccess.settings"_s;
    case ContactsAccess::restricted:
        return u"ContactsAccess.restricted"_s;
    }
    // The switch has no default, so a compiler can warn about a value left out; only a number
    // outside the enum gets here.
    return {};
}

std::optional<ContactsAccess> contactsAccessFromPermission(ContactsPermission permission) {
    switch (permission) {
    case ContactsPermission::granted:
        return ContactsAccess::allowed;
    case ContactsPermission::limited:
        return ContactsAccess::limited;
    // Both can still be answered by asking the user, unlike a permanent denial, which only the
    // settings can change.
    case ContactsPermission::notDetermined:
    case ContactsPermission::denied:
        return ContactsAccess::ask;
    case ContactsPermission::permanentlyDenied:
        return ContactsAccess::settings;
    case ContactsPermission::restricted:
        return ContactsAccess::restricted;
    }
    // Reached only by a value outside the enum, such as 6 cast to it.
    return std::nullopt;
}

void addPeopleFailureTexts(FailureTexts& texts) {
    // The error itself is ignored: the user reads the same text whatever the cause.
    texts.add<AddressBookError>([](const AppLocalizations& localized, const AddressBookError&) {
        return FailureText{isMongolian(localized) ? u"Харилцагчдыг уншиж чадсангүй. Дахин оролдоно уу."_s
                                                  : u"Couldn't read your contacts. Please try again."_s,
                           std::nullopt};
    });
}

} // namespace ravolin
