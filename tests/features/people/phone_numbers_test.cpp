#include "features/people/phone_numbers.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

struct NormalisationCase {
    QString raw;
    std::optional<QString> expected;
};

// The same national number with each separator ECMAScript's \s and the other kept
// characters cover, written between its two halves.
QList<NormalisationCase> separatorCases() {
    const QList<char16_t> separators{
        0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
        0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF,
        u'-', u'(', u')', u'.', 0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x2212,
        0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2060,
    };
    QList<NormalisationCase> cases;
    for (const char16_t separator : separators) {
        cases << NormalisationCase{u"9911"_s + QChar(separator) + u"2233"_s, u"+97699112233"_s};
    }
    return cases;
}

} // namespace

TEST(PhoneNumbers, NormalisesEveryWayANumberIsWrittenToTheFormTheBackendMatches) {
    QList<NormalisationCase> cases{
        // A national number: bare, and behind every prefix of the country.
        {u"99112233"_s, u"+97699112233"_s},
        {u"50001122"_s, u"+97650001122"_s},
        {u"099112233"_s, u"+97699112233"_s},
        {u"97699112233"_s, u"+97699112233"_s},
        {u"976099112233"_s, u"+97699112233"_s},
        {u"+97699112233"_s, u"+97699112233"_s},
        {u"+976099112233"_s, u"+97699112233"_s},
        {u"0097699112233"_s, u"+97699112233"_s},
        {u"00976099112233"_s, u"+97699112233"_s},
        {u"(+976) 9911-2233"_s, u"+97699112233"_s},
        {u"\u200E+976\u00A09911\u20132233\u200F"_s, u"+97699112233"_s},
        // National numbers must start with 5 to 9; "+976" numbers of the right shape pass
        // whatever they start with, and the national step takes only 8 digits.
        {u"49112233"_s, std::nullopt},
        {u"+97612345678"_s, u"+97612345678"_s},
        {u"+9760412345678"_s, std::nullopt},
        {u"+97609911223"_s, std::nullopt},
        // Lengths and prefixes without a rule.
        {u"9911223"_s, std::nullopt},
        {u"9911223344"_s, std::nullopt},
        {u"199112233"_s, std::nullopt},
        {u"12399112233"_s, std::nullopt},
        {u"976199112233"_s, std::nullopt},
        // Other countries: "+" or "00", a digit 1 to 9, then 7 to 14 digits.
        {u"+1 (555) 010-0199"_s, u"+15550100199"_s},
        {u"0044 20 7946 0958"_s, u"+442079460958"_s},
        {u"+12345678"_s, u"+12345678"_s},
        {u"+1234567"_s, std::nullopt},
        {u"+123456789012345"_s, u"+123456789012345"_s},
        {u"+1234567890123456"_s, std::nullopt},
        {u"+0442079460958"_s, std::nullopt},
        {u"++442079460958"_s, std::nullopt},
        // Letters (an extension written out), other scripts' digits, and characters the
        // separators leave alone: U+0085 and U+180E are white space to Qt, not here.
        {u"9911 2233 ext 5"_s, std::nullopt},
        {u"99II2233"_s, std::nullopt},
        {u"\u0669\u0669\u0661\u0661\u0662\u0662\u0663\u0663"_s, std::nullopt},
        {u"9911\u00852233"_s, std::nullopt},
        {u"9911\u180E2233"_s, std::nullopt},
        {u"9911/2233"_s, std::nullopt},
        {u"9911\U0001D7DE2233"_s, std::nullopt},
        // Nothing much.
        {u""_s, std::nullopt},
        {u" "_s, std::nullopt},
        {u"+"_s, std::nullopt},
        {u"00"_s, std::nullopt},
        {u"0"_s, std::nullopt},
    };
    cases << separatorCases();
    for (const NormalisationCase& entry : cases) {
        EXPECT_EQ(normalizePhoneNumber(entry.raw), entry.expected) << "raw: " << entry.raw.toStdString();
    }
}

TEST(PhoneNumbers, TheFirstContactWithANumberNamesItAndNumbersKeepTheOrderFirstMet) {
    const QList<AddressBookContact> contacts{
        {u"  Anu  "_s, {u"9911 2233"_s, u"letters"_s, u"+1 555 010 0199"_s}},
        {u"Bold"_s, {}},
        {u"   "_s, {u"88112233"_s}},
        {u"Chimeg"_s, {u"+97699112233"_s, u"088112233"_s, u"77112233"_s}},
        {std::nullopt, {u"66112233"_s}},
        {u"Dulam"_s, {u"not a number"_s}},
    };
    const PhoneNumberMap map = phoneNumbersByContact(contacts);
    EXPECT_EQ(map.numbers, (QStringList{u"+97699112233"_s, u"+15550100199"_s, u"+97688112233"_s, u"+97677112233"_s, u"+97666112233"_s}));
    EXPECT_EQ(map.names.value(u"+97699112233"_s), u"Anu"_s);
    EXPECT_EQ(map.names.value(u"+15550100199"_s), u"Anu"_s);
    // A blank name stays no name, though a later contact has the number with one.
    EXPECT_EQ(map.names.value(u"+97688112233"_s), std::nullopt);
    EXPECT_EQ(map.names.value(u"+97677112233"_s), u"Chimeg"_s);
    EXPECT_EQ(map.names.value(u"+97666112233"_s), std::nullopt);
    EXPECT_TRUE(phoneNumbersByContact({{u"Dulam"_s, {u"12"_s, u""_s}}}).isEmpty());
}
