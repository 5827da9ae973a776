#include "chosen_files.h"
#include "core/async/run_task.h"
#include "core/l10n/error_texts.h"
#include "features/media/desktop_file_dialog.h"
#include "features/people/vcard_address_book.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ravolin;
using namespace ravolin::test;
using namespace Qt::StringLiterals;

namespace {

QList<AddressBookContact> read(const QByteArray& text) {
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    return readVCards(buffer);
}

// The file closes when it goes out of scope, which flushes the bytes, so the returned path can be
// read at once. It stays valid only as long as dir lives.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(VCardReader, ReadsNamesAndNumbersOfEachVersionAsWritten) {
    // An export of an older phone: version 2.1 with quoted-printable names in another
    // character set, a soft line break, bare type parameters and a folded photo.
    const QByteArray v21 =
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=91=D0=B0=D1=82;=D0=94=D0=BE=\r\n"
        "=D1=80=D0=B6;;;\r\n"
        "TEL;CELL;VOICE:9911-2233\r\n"
        "TEL;HOME:+976 7011 2233\r\n"
        "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgID\r\n"
        "  AwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/\r\n"
        "\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "FN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Ren=E9e\r\n"
        "TEL;WORK:0044 20 7946 0958\r\n"
        "END:VCARD\r\n";
    const QList<AddressBookContact> older = read(v21);
    ASSERT_EQ(older.size(), 2);
    // N gives the family name first, and the contact shows it last: Бат;Дорж becomes "Дорж Бат".
    // The = at the line's end joins the next line to it, so До and рж form one name again.
    EXPECT_EQ(older[0], (AddressBookContact{u"Дорж Бат"_s, {u"9911-2233"_s, u"+976 7011 2233"_s}}));
    // E9 is é in ISO-8859-1 but not valid UTF-8 here, so this name comes out right only when the
    // card's CHARSET is followed.
    EXPECT_EQ(older[1], (AddressBookContact{u"Renée"_s, {u"0044 20 7946 0958"_s}}));

    // Version 3.0: folded lines, escapes, grouped properties, a contact without a number
    // and a card inside a card.
    const QByteArray v30 =
        "BEGIN:VCARD\n"
        "VERSION:3.0\n"
        "FN:Anu\\, the\n"
        "  cook\n"
        "N:Ganbold;Anu;;;\n"
        "item1.TEL;TYPE=CELL:+1 (555) 010-0199\n"
        "item1.X-ABLabel:mobile\n"
        "AGENT:\n"
        "BEGIN:VCARD\n"
        "FN:Assistant\n"
        "TEL:88888888\n"
        "END:VCARD\n"
        "TEL:88112233\n"
        "END:VCARD\n"
        "BEGIN:VCARD\n"
        "VERSION:3.0\n"
        "FN:No Number\n"
        "EMAIL:no@number.test\n"
        "END:VCARD\n"
        "BEGIN:VCARD\n"
        "VERSION:3.0\n"
        "FN:\n"
        "N:Sukh;Bat;Erdene;Dr.;Jr.\n"
        "TEL:55112233\n"
        "END:VCARD\n";
    const QList<AddressBookContact> current = read(v30);
    // Three outer cards give two contacts: the one that has only an e-mail address is left out.
    ASSERT_EQ(current.size(), 2);
    // Unfolding takes away the line break and one space, so the second space before "cook" remains
    // as the gap between words. FN wins over N, whose Ganbold does not appear. The inner card's
    // 88888888 is not taken, while the TEL after its END still counts for the outer card.
    EXPECT_EQ(current[0], (AddressBookContact{u"Anu, the cook"_s, {u"+1 (555) 010-0199"_s, u"88112233"_s}}));
    // With an empty FN the name is built from N, stored as family, given, additional, prefix,
    // suffix and shown as prefix, given, additional, family, suffix.
    EXPECT_EQ(current[1], (AddressBookContact{u"Dr. Bat Erdene Sukh Jr."_s, {u"55112233"_s}}));

    // Version 4.0: numbers as tel: addresses, quoted parameters, a photo as a data address.
    const QByteArray v40 =
        "BEGIN:VCARD\r\n"
        "VERSION:4.0\r\n"
        "FN:Chimeg\r\n"
        "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+976-9911-4455;ext=12\r\n"
        "TEL;TYPE=\"home:main\":tel:%2B976%2077112233\r\n"
        "PHOTO:data:image/jpeg;base64,/9j/4AAQSkZJRgABAQEASABIAAD\r\n"
        " /2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQ\r\n"
        "END:VCARD\r\n";
    // The tel: prefix and ;ext=12 are dropped, and %2B and %20 decode to a plus and a space. The
    // colon inside the quoted "home:main" must not be taken for the one that starts the value.
    EXPECT_EQ(read(v40), (QList<AddressBookContact>{{u"Chimeg"_s, {u"+976-9911-4455"_s, u"+976 77112233"_s}}}));
}

TEST(VCardReader, ALongPhotoLineIsPassedOverAndACutFileKeepsWhatItRead) {
    // The literal is split after the byte order mark because a hex escape swallows every hex digit
    // that follows: the B and E of BEGIN would become part of \xBF.
    QByteArray text = "\xEF\xBB\xBF" "BEGIN:VCARD\nFN:Big Photo\nPHOTO;ENCODING=b:";
    text += QByteArray(200 * 1024, 'A');
    // The text stops without the second card's END:VCARD, and the contact read up to there must
    // still be returned.
    text += "\nTEL:99112233\nEND:VCARD\nBEGIN:VCARD\nFN:Cut Short\nTEL:88112233\n";
    EXPECT_EQ(read(text), (QList<AddressBookContact>{{u"Big Photo"_s, {u"99112233"_s}}, {u"Cut Short"_s, {u"88112233"_s}}}));
}

TEST(VCardReader, AFileThatHoldsNoVCardOrCannotBeOpenedFailsAsTheAddressBooksOwnError) {
    EXPECT_THROW(read("Name,Phone\nAnu,99112233\n"), AddressBookError);
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first one, after 8 of the 16 bytes.
    EXPECT_THROW(read(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)), AddressBookError);
    EXPECT_THROW(read(""), AddressBookError);
    QTemporaryDir dir;
    EXPECT_THROW(readVCardFile(dir.filePath(u"missing.vcf"_s)), AddressBookError);
    // An empty card is a contacts file without contacts.
    EXPECT_TRUE(read("BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n").isEmpty());

    addPeopleFailureTexts(FailureTexts::instance());
    const auto failure = std::make_exception_ptr(AddressBookError(u"the contacts file could not be opened"_s));
    // The exception's own words do not reach the user; both languages answer with their general
    // text.
    EXPECT_EQ(errorMessage(AppLocalizationsEn(), failure), u"Couldn't read your contacts. Please try again."_s);
    EXPECT_EQ(errorMessage(AppLocalizationsMn(), failure), u"Харилцагчдыг уншиж чадсангүй. Дахин оролдоно уу."_s);
}

TEST(VCardFileAddressBook, APickedFileIsTheAccessGivenAndIsReadOnce) {
    QTemporaryDir dir;
    const QString contacts = writeFile(dir, u"contacts.vcf"_s, "BEGIN:VCARD\nFN:Anu\nTEL:99112233\nEND:VCARD\n");
    // The test keeps a pointer to the same dialog as the book, so it can queue answers and look at
    // the requests.
    auto dialog = std::make_shared<ChosenFiles>();
    VCardFileAddressBook book(dialog);
    EXPECT_EQ(runTask(book.checkAccess()), ContactsAccess::ask);

    // Closing the dialog denies: the screen offers to ask again.
    EXPECT_EQ(runTask(book.requestAccess()), ContactsAccess::ask);
    ASSERT_EQ(dialog->requests.size(), 1);
    EXPECT_TRUE(dialog->requests[0].vCardsOnly);
    EXPECT_FALSE(dialog->requests[0].multiple);
    // Without a picked file, reading fails instead of returning an empty list, which would look
    // like a file without contacts.
    EXPECT_THROW(runTask(book.readContacts()), AddressBookError);

    // The settings are the same dialog; its file counts from the next check on.
    dialog->answers << QStringList{contacts};
    runTask(book.openSettings());
    EXPECT_EQ(runTask(book.checkAccess()), ContactsAccess::allowed);
    // Access is already given, so no dialog opens: the count stays at two, one for the denied
    // request and one for openSettings().
    EXPECT_EQ(runTask(book.requestAccess()), ContactsAccess::allowed);
    EXPECT_EQ(dialog->requests.size(), 2);
    EXPECT_EQ(runTask(book.readContacts()), (QList<AddressBookContact>{{u"Anu"_s, {u"99112233"_s}}}));
    // Forgotten once read: the next run asks for a file again.
    EXPECT_THROW(runTask(book.readContacts()), AddressBookError);
    EXPECT_EQ(runTask(book.checkAccess()), ContactsAccess::ask);

    // A file that cannot be read fails with the reader's own error.
    dialog->answers << QStringList{dir.filePath(u"gone.vcf"_s)};
    // Allowed means only that a path was picked. No gone.vcf was ever written, and that comes out
    // when it is read.
    EXPECT_EQ(runTask(book.requestAccess()), ContactsAccess::allowed);
    EXPECT_THROW(runTask(book.readContacts()), AddressBookError);

    QFileDialog open;
    configureOpenDialog(open, OpenFilesRequest{.vCardsOnly = true});
    EXPECT_EQ(open.fileMode(), QFileDialog::ExistingFile);
    EXPECT_TRUE(open.nameFilters().join(u' ').contains(u"*.vcf"_s));
    EXPECT_FALSE(open.nameFilters().join(u' ').contains(u"*.jpg"_s));
}

TEST(ContactsAccess, EachPermissionOfThePlatformHasItsAccess) {
    // A plain denial shares ask with the undecided state, since the question can be put again; a
    // permanent one leads to the settings instead.
    const QList<std::pair<ContactsPermission, ContactsAccess>> cases{
        {ContactsPermission::granted, ContactsAccess::allowed},     {ContactsPermission::limited, ContactsAccess::limited},
        {ContactsPermission::notDetermined, ContactsAccess::ask},   {ContactsPermission::denied, ContactsAccess::ask},
        {ContactsPermission::permanentlyDenied, ContactsAccess::settings},
        {ContactsPermission::restricted, ContactsAccess::restricted},
    };
    for (const auto& [permission, access] : cases) {
        EXPECT_EQ(contactsAccessFromPermission(permission), access) << toString(access).toStdString();
    }
}
