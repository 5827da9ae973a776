#include "features/people/phone_numbers.h"

#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// Mongolia's country code, which numbers without one are taken to have.
const QString kMongolianPrefix = u"+976"_s;
// A Mongolian national number: 8 digits.
constexpr qsizetype kNationalDigits = 8;
// Digits after "+" and the first digit of an international number.
constexpr qsizetype kMinInternationalRest = 7;
constexpr qsizetype kMaxInternationalRest = 14;

// ECMAScript's \s, every member listed: Qt's own \s misses U+00A0 and the other
// non-ASCII spaces, and with Unicode properties it misses U+FEFF and takes U+0085 and
// U+180E, which the address books' numbers keep.
bool isEcmaScriptSpace(char16_t c) {
    switch (c) {
    case 0x0009: // tab
    case 0x000A: // line feed
    case 0x000B: // line tabulation
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0020: // space
    case 0x00A0: // no-break space
    case 0x1680: // ogham space mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0x202F: // narrow no-break space
    case 0x205F: // medium mathematical space
    case 0x3000: // ideographic space
    case 0xFEFF: // zero width no-break space
        return true;
    default:
        // En quad to hair space.
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isSeparator(char16_t c) {
    if (isEcmaScriptSpace(c)) {
        return true;
    }
    switch (c) {
    case u'-':
    case u'(':
    case u')':
    case u'.':
    case 0x2212: // minus sign
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0x2060: // word joiner
        return true;
    default:
        // Hyphens and dashes; directional embeddings, pop and overrides.
        return (c >= 0x2010 && c <= 0x2015) || (c >= 0x202A && c <= 0x202E);
    }
}

// ASCII digits only: the digits of other scripts are no number here.
bool isDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

std::optional<QString> nationalToE164(QStringView candidate) {
    if (candidate.size() != kNationalDigits || !isDigits(candidate) || candidate.front() < u'5') {
        return std::nullopt;
    }
    return kMongolianPrefix + candidate.toString();
}

std::optional<QString> international(const QString& number) {
    if (number.startsWith(kMongolianPrefix + u'0')) {
        return nationalToE164(QStringView(number).sliced(kMongolianPrefix.size() + 1));
    }
    const QStringView rest = QStringView(number).sliced(1);
    if (rest.size() < 1 + kMinInternationalRest || rest.size() > 1 + kMaxInternationalRest || !isDigits(rest) || rest.front() == u'0') {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<QString> normalizePhoneNumber(const QString& raw) {
    QString number;
    number.reserve(raw.size());
    for (const QChar c : raw) {
        if (!isSeparator(c.unicode())) {
            number += c;
        }
    }
    if (number.startsWith(u"00"_s)) {
        number.replace(0, 2, u'+');
    }
    if (number.startsWith(u'+')) {
        return international(number);
    }
    if (!isDigits(number)) {
        return std::nullopt;
    }
    const QStringView digits(number);
    if (digits.size() == kNationalDigits) {
        return nationalToE164(digits);
    }
    const bool trunkPrefix = digits.size() == kNationalDigits + 1 && digits.startsWith(u"0");
    const bool countryCode = digits.size() == kNationalDigits + 3 && digits.startsWith(u"976");
    const bool countryAndTrunk = digits.size() == kNationalDigits + 4 && digits.startsWith(u"9760");
    if (trunkPrefix || countryCode || countryAndTrunk) {
        return nationalToE164(digits.last(kNationalDigits));
    }
    return std::nullopt;
}

PhoneNumberMap phoneNumbersByContact(const QList<AddressBookContact>& contacts) {
    PhoneNumberMap map;
    for (const AddressBookContact& contact : contacts) {
        std::optional<QString> name;
        if (const QString trimmed = contact.name.value_or(QString()).trimmed(); !trimmed.isEmpty()) {
            name = trimmed;
        }
        for (const QString& raw : contact.numbers) {
            const std::optional<QString> number = normalizePhoneNumber(raw);
            if (number && !map.names.contains(*number)) {
                map.numbers << *number;
                map.names.insert(*number, name);
            }
        }
    }
    return map;
}

} // namespace ravolin
