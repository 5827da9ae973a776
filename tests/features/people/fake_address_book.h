#pragma once

#include "core/async/completer.h"
#include "features/people/address_book.h"

#include <QList>
#include <optional>

namespace ravolin::test {

// An address book whose access and contacts the test sets; its reading can be held.
class FakeAddressBook final : public AddressBook {
public:
    QCoro::Task<std::optional<ContactsAccess>> requestAccess() override { co_return access; }
    QCoro::Task<std::optional<ContactsAccess>> checkAccess() override { co_return access; }
    QCoro::Task<> openSettings() override {
        ++settingsOpened;
        co_return;
    }
    QCoro::Task<QList<AddressBookContact>> readContacts() override {
        if (held) {
            co_await held->future();
        }
        // A copy: the task's result is moved out.
        QList<AddressBookContact> read = contacts;
        co_return read;
    }

    std::optional<ContactsAccess> access = ContactsAccess::allowed;
    QList<AddressBookContact> contacts;
    int settingsOpened = 0;
    std::optional<Completer<void>> held;
};

} // namespace ravolin::test
