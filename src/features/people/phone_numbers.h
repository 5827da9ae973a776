#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace ravolin {

// One address-book entry: its display name as the address book has it (untrimmed), and
// its phone numbers exactly as entered, in order.
struct AddressBookContact {
    std::optional<QString> name;
    QStringList numbers;

    bool operator==(const AddressBookContact&) const = default;
};

// A phone number as entered, in the international form the backend matches ("+" and
// the digits), or none when it is no number. Separators go first: white space as
// ECMAScript's \s has it (not Qt's), hyphens, dashes, the minus sign, brackets, dots and
// the invisible direction and joining marks. A number without a country code is taken as
// Mongolian: 8 digits, the first 5 to 9, written bare or after "0", "976", "9760",
// "+976", "+9760" or "00976". Any other "+" number passes unchanged when it has the
// shape of one ("+", a digit 1 to 9, 7 to 14 more digits); "00" stands for "+". Letters,
// digits of other scripts and every other character make it none.
std::optional<QString> normalizePhoneNumber(const QString& raw);

// The normalised numbers of the address book in the order first met, each with the name
// of the first contact that had it (trimmed; none when blank, even when a later contact
// with the same number has a name).
struct PhoneNumberMap {
    QStringList numbers;
    QHash<QString, std::optional<QString>> names;

    bool isEmpty() const { return numbers.isEmpty(); }
};

PhoneNumberMap phoneNumbersByContact(const QList<AddressBookContact>& contacts);

} // namespace ravolin
