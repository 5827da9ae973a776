#pragma once

#include "core/async/lifetime.h"
#include "features/people/address_book.h"
#include "platform/file_dialog.h"

#include <QIODevice>
#include <memory>
#include <optional>

namespace ravolin {

// The contacts of a vCard text (versions 2.1, 3.0 and 4.0), read line by line: folded
// and quoted-printable lines are joined, the name is the formatted name (FN) or else one
// made of the structured name (N), and each number is TEL as written or the number of a
// "tel:" address. Photos and every other property are passed over without being kept;
// contacts without a number are left out. Fails with AddressBookError when the device
// cannot be read or holds no vCard.
QList<AddressBookContact> readVCards(QIODevice& device);
// readVCards of the file at path.
QList<AddressBookContact> readVCardFile(const QString& path);

// The desktop's address book: no desktop session offers a contacts store every app may
// ask, so the user picks a contacts file (vCard) in the open dialog. A picked file is the
// access granted, a closed dialog the access denied (the screen offers to ask again); the
// system settings are the same dialog, whose file counts from the next check on. The file
// is read once, on the worker pool, and then forgotten.
class VCardFileAddressBook final : public AddressBook {
public:
    explicit VCardFileAddressBook(std::shared_ptr<FileDialog> dialog) : m_dialog(std::move(dialog)) {}

    QCoro::Task<std::optional<ContactsAccess>> requestAccess() override;
    QCoro::Task<std::optional<ContactsAccess>> checkAccess() override;
    QCoro::Task<> openSettings() override;
    QCoro::Task<QList<AddressBookContact>> readContacts() override;

private:
    ContactsPermission permission() const;
    QCoro::Task<> pickFile();

    std::shared_ptr<FileDialog> m_dialog;
    std::optional<QString> m_file;
    bool m_declined = false;
    // Last: cut before the other members go.
    Lifetime m_lifetime;
};

} // namespace ravolin
