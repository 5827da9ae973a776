/*
 * Pins down how names of sent and received files are read, refused, cleaned and shortened, and
 * which text an error on opening a file gives. Most tests run a table of inputs through one
 * function and print the input when a row fails. The rules build on each other: the extension
 * decides type and blocking, hidden characters are dropped before that decision where a name is
 * refused, and shortening tries to keep the extension. Two separate limits apply, 255 code points
 * for sanitised names and 200 UTF-8 bytes for stored ones.
 */
#include "core/l10n/app_localizations.h"
#include "core/net/api_error.h"
#include "features/media/file_names.h"
#include "features/media/open_file_error_text.h"
#include "features/media/received_file_errors.h"

#include <gtest/gtest.h>

using namespace ravolin;
using namespace Qt::StringLiterals;

namespace {

// Sets just the fields that naming depends on here; the rest of ChatMedia keeps its defaults.
ChatMedia media(ChatMediaKind kind, const QString& id, std::optional<QString> name) {
    ChatMedia m;
    m.kind = kind;
    m.id = id;
    m.name = std::move(name);
    return m;
}

} // namespace

// The extension is the lower-cased text after the last dot, once trailing dots and blanks are
// gone: "photo.jpg . " gives "jpg", while "notes. . ." shrinks to "notes" and has none. A leading
// dot counts too, so ".bashrc" has the extension "bashrc". A missing or unlisted extension falls
// back to application/octet-stream.
TEST(FileNamesTest, ExtensionsAndTypesFollowTheTable) {
    const struct {
        QString name;
        QString ext;
        QString mime;
    } cases[] = {
        {u"Report.PDF"_s, u"pdf"_s, u"application/pdf"_s},
        {u"archive.tar.gz"_s, u"gz"_s, u"application/octet-stream"_s},
        {u"notes."_s, u""_s, u"application/octet-stream"_s},
        {u"notes. . ."_s, u""_s, u"application/octet-stream"_s},
        {u"photo.jpg . "_s, u"jpg"_s, u"image/jpeg"_s},
        {u".bashrc"_s, u"bashrc"_s, u"application/octet-stream"_s},
        {u"README"_s, u""_s, u"application/octet-stream"_s},
        {u""_s, u""_s, u"application/octet-stream"_s},
        // A Cyrillic extension never maps, whatever it spells.
        {u"файл.пдф"_s, u"пдф"_s, u"application/octet-stream"_s},
        {u"doc.docx"_s, u"docx"_s, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s},
        {u"doc.doc"_s, u"doc"_s, u"application/msword"_s},
        {u"a.xls"_s, u"xls"_s, u"application/vnd.ms-excel"_s},
        {u"a.xlsx"_s, u"xlsx"_s, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s},
        {u"a.ppt"_s, u"ppt"_s, u"application/vnd.ms-powerpoint"_s},
        {u"a.pptx"_s, u"pptx"_s, u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s},
        {u"a.txt"_s, u"txt"_s, u"text/plain"_s},
        {u"a.csv"_s, u"csv"_s, u"text/csv"_s},
        {u"a.rtf"_s, u"rtf"_s, u"application/rtf"_s},
        {u"a.odt"_s, u"odt"_s, u"application/vnd.oasis.opendocument.text"_s},
        {u"a.ods"_s, u"ods"_s, u"application/vnd.oasis.opendocument.spreadsheet"_s},
        {u"a.odp"_s, u"odp"_s, u"application/vnd.oasis.opendocument.presentation"_s},
        {u"a.zip"_s, u"zip"_s, u"application/zip"_s},
        {u"a.rar"_s, u"rar"_s, u"application/vnd.rar"_s},
        {u"a.7Z"_s, u"7z"_s, u"application/x-7z-compressed"_s},
        {u"a.jpeg"_s, u"jpeg"_s, u"image/jpeg"_s},
        {u"a.png"_s, u"png"_s, u"image/png"_s},
        {u"a.gif"_s, u"gif"_s, u"image/gif"_s},
        {u"a.webp"_s, u"webp"_s, u"image/webp"_s},
        {u"a.heic"_s, u"heic"_s, u"image/heic"_s},
        {u"a.mp3"_s, u"mp3"_s, u"audio/mpeg"_s},
        {u"a.m4a"_s, u"m4a"_s, u"audio/mp4"_s},
        {u"a.aac"_s, u"aac"_s, u"audio/aac"_s},
        {u"a.wav"_s, u"wav"_s, u"audio/wav"_s},
        {u"a.ogg"_s, u"ogg"_s, u"audio/ogg"_s},
        {u"a.mp4"_s, u"mp4"_s, u"video/mp4"_s},
        {u"a.mov"_s, u"mov"_s, u"video/quicktime"_s},
        {u"a.m4v"_s, u"m4v"_s, u"video/x-m4v"_s},
        {u"a.webm"_s, u"webm"_s, u"video/webm"_s},
        {u"a.epub"_s, u"epub"_s, u"application/epub+zip"_s},
        // Not in the table: programs and pages get no type of their own either.
        {u"a.exe"_s, u"exe"_s, u"application/octet-stream"_s},
        {u"a.svg"_s, u"svg"_s, u"application/octet-stream"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileExtensionOf(c.name), c.ext) << c.name.toStdString();
        EXPECT_EQ(mimeTypeForFileName(c.name), c.mime) << c.name.toStdString();
    }
}

// Case, trailing blanks and trailing dots must not change the verdict: "script.JS " and "run.sh."
// are blocked like "script.js" and "run.sh". Plain lower-casing would leave the long s and the
// dotless i as they are, so those two rows need the folding through upper case.
TEST(FileNamesTest, ProgramsScriptsAndPagesAreBlockedByTheirLastExtension) {
    const QStringList blocked{
        u"photo.jpg.exe"_s, u"script.JS "_s, u"setup.exe"_s, u"page.HTML"_s, u"logo.svg"_s, u"run.sh."_s,
        u"apk.apk"_s, u"a.bat"_s, u"a.cmd"_s, u"a.msi"_s, u"a.jar"_s, u"a.ipa"_s, u"a.dmg"_s, u"a.app"_s,
        u"a.scr"_s, u"a.vbs"_s, u"a.ps1"_s, u"a.com"_s, u"a.pif"_s, u"a.lnk"_s, u"a.hta"_s, u"a.wsf"_s,
        u"a.vbe"_s, u"a.jse"_s, u"a.msc"_s, u"a.cpl"_s, u"a.reg"_s, u"a.xapk"_s, u"a.apks"_s, u"a.apkm"_s,
        u"a.aab"_s, u"a.appx"_s, u"a.msix"_s, u"a.command"_s, u"a.pkg"_s, u"a.mobileconfig"_s, u"a.htm"_s,
        // Letters that fold to ASCII on the way through upper case: the long s, the dotless i.
        u"a.j\u017F"_s, u"a.\u0131pa"_s,
    };
    for (const QString& name : blocked) {
        EXPECT_TRUE(isBlockedFileName(name)) << name.toStdString();
    }
    // A blocked word counts only as the last extension. "photo.exe.jpg" and ".exe.txt" end in
    // harmless ones, and "exe" has no dot, so it has no extension at all.
    for (const QString& name : {u"photo.exe.jpg"_s, u"exe"_s, u""_s, u"notes.txt"_s, u".exe."_s + u"txt"_s}) {
        EXPECT_FALSE(isBlockedFileName(name)) << name.toStdString();
    }
}

TEST(FileNamesTest, HiddenCharactersNeverHideABlockedExtension) {
    const struct {
        QString name;
        bool refused;
    } cases[] = {
        {u"setup.exe"_s, true},
        {u"script.js\u200B"_s, true},
        {u"script\u200B.js"_s, true},
        {u"setup.e\u200Dxe"_s, true},
        {u"page.htm\u00ADl"_s, true},
        {u".\u200Bexe"_s, true},
        {u"run.sh\u2028"_s, true},
        {u"a.j\u017F\uFEFF"_s, true},
        {u"notes.txt\u200B"_s, false},
        {u"photo.exe\u200B.jpg"_s, false},
        {u"\u200B"_s, false},
        {u""_s, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isRefusedFileName(c.name), c.refused) << c.name.toStdString();
    }
}

TEST(FileNamesTest, SanitisedNamesLoseHiddenCharactersSeparatorsAndOuterDots) {
    const struct {
        QString name;
        bool keepLeadingDots;
        std::optional<QString> expected;
    } cases[] = {
        {u"..hidden"_s, false, u"hidden"_s},
        {u"..hidden"_s, true, u"..hidden"_s},
        {u"..."_s, false, std::nullopt},
        {u"..."_s, true, std::nullopt},
        {u"   "_s, false, std::nullopt},
        {u""_s, false, std::nullopt},
        {u"a:b/c\\d"_s, false, u"a_b_c_d"_s},
        {u"  report.pdf . . "_s, false, u"report.pdf"_s},
        // Bidirectional overrides, zero-width and other format characters, controls and
        // line separators vanish; ordinary blanks inside stay.
        {u"invoice\u202Efdp.exe"_s, false, u"invoicefdp.exe"_s},
        {u"a.e\u200Bxe"_s, false, u"a.exe"_s},
        {u".\u200Bexe"_s, true, u".exe"_s},
        {u".\u200Bexe"_s, false, u"exe"_s},
        {u"tab\there\u0007\u2028\u2029 x"_s, false, u"tabhere x"_s},
        {u"\uFEFFbom.txt"_s, false, u"bom.txt"_s},
        {u"\u00A0nbsp.txt\u3000"_s, false, u"nbsp.txt"_s},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sanitizeFileName(c.name, c.keepLeadingDots), c.expected) << c.name.toStdString();
    }
}

TEST(FileNamesTest, LongNamesAreCutTo255CodePointsKeepingAShortExtension) {
    // 296 letters and ".pdf": the stem gives way, the extension stays.
    EXPECT_EQ(sanitizeFileName(QString(296, u'x') + u".pdf"_s), QString(251, u'x') + u".pdf"_s);
    // An extension of 25 characters is no extension: the name is cut as it is.
    const QString longExt = QString(274, u'y') + u'.' + QString(25, u'e');
    // The name has 274 + 1 + 25 = 300 characters, so the cut at 255 falls among the y's and takes
    // the dot and the whole ending with it.
    EXPECT_EQ(sanitizeFileName(longExt), longExt.left(255));
    // Code points, not UTF-16 units: 300 emoji become 251 emoji and ".txt".
    QString emoji;
    for (int i = 0; i < 300; ++i) {
        emoji += u"\U0001F600"_s;
    }
    const std::optional<QString> cut = sanitizeFileName(emoji + u".txt"_s);
    ASSERT_TRUE(cut);
    // An emoji takes two UTF-16 units, so QString::size() would report 251 * 2 + 4 = 506 here;
    // converting to UCS-4 counts the code points that the limit is about.
    EXPECT_EQ(cut->toUcs4().size(), 255);
    EXPECT_TRUE(cut->endsWith(u"\U0001F600.txt"_s));
    // Blanks left at the cut are dropped before the extension.
    EXPECT_EQ(sanitizeFileName(QString(250, u'x') + QString(10, u' ') + u"z.pdf"_s), QString(250, u'x') + u".pdf"_s);
    // A name of exactly 255 is within the limit and comes back unchanged.
    EXPECT_EQ(sanitizeFileName(QString(255, u'x')), QString(255, u'x'));
}

// Images, videos and audio are named after the message id with a fixed extension, whatever name
// was sent: "clip.mov" with id "m2" is stored as "m2.mp4". Files keep their own name if something
// usable is left of its last path component; "dir/.." ends in ".." and falls back to the id plus
// ".bin". The id is made harmless as well, since it may hold separators: each of the six
// characters in "../../" becomes an underscore.
TEST(FileNamesTest, ReceivedFilesAreStoredUnderCappedOrFallbackNames) {
    const struct {
        ChatMedia media;
        QString expected;
    } cases[] = {
        {media(ChatMediaKind::image, u"m1"_s, u"IMG.JPG"_s), u"m1.jpg"_s},
        {media(ChatMediaKind::video, u"m2"_s, u"clip.mov"_s), u"m2.mp4"_s},
        {media(ChatMediaKind::audio, u"m3"_s, std::nullopt), u"m3.m4a"_s},
        {media(ChatMediaKind::file, u"m4"_s, std::nullopt), u"m4.bin"_s},
        {media(ChatMediaKind::file, u"a/b c"_s, std::nullopt), u"a_b_c.bin"_s},
        {media(ChatMediaKind::file, u""_s, u".."_s), u"_.bin"_s},
        {media(ChatMediaKind::file, u"m5"_s, u"report.pdf"_s), u"report.pdf"_s},
        // Only the last component of a sent path counts, and control characters go.
        {media(ChatMediaKind::file, u"m6"_s, u"../../etc/passwd"_s), u"passwd"_s},
        {media(ChatMediaKind::file, u"m7"_s, u"C:\\Users\\me\\..\\notes.txt"_s), u"notes.txt"_s},
        {media(ChatMediaKind::file, u"m8"_s, u"dir/.."_s), u"m8.bin"_s},
        {media(ChatMediaKind::file, u"m9"_s, u" line\nbreak\u007F.txt "_s), u"linebreak.txt"_s},
        {media(ChatMediaKind::file, u"../../x"_s, u"/"_s), u"______x.bin"_s},
    };
    for (const auto& c : cases) {
        // A dash in the failure message marks a row without a name.
        EXPECT_EQ(receivedFileName(c.media), c.expected) << c.media.name.value_or(u"-"_s).toStdString();
    }
}

TEST(FileNamesTest, StoredNamesAreCutTo200Utf8Bytes) {
    // 150 two-byte letters and ".txt" (304 bytes) keep 98 letters.
    const QString cyrillic = QString(150, QChar(0x0444)) + u".txt"_s;
    // The extension takes 4 of the 200 bytes, leaving 196 for the stem, which is 98 letters of two
    // bytes.
    EXPECT_EQ(receivedFileName(media(ChatMediaKind::file, u"m"_s, cyrillic)), QString(98, QChar(0x0444)) + u".txt"_s);
    EXPECT_EQ(capFileNameBytes(QString(200, u'a')), QString(200, u'a'));
    // An extension over 20 bytes is cut with the rest; a four-byte letter is never split.
    const QString longExt = QString(190, u'a') + u'.' + QString(30, u'e');
    // 190 + 1 + 30 makes 221 bytes. The ending is too long to be kept apart, so the result is 190
    // a's, the dot and nine e's.
    EXPECT_EQ(capFileNameBytes(longExt), longExt.left(200));
    QString faces;
    for (int i = 0; i < 60; ++i) {
        faces += u"\U0001F600"_s;
    }
    const QString capped = capFileNameBytes(faces + u".png"_s);
    // 60 faces of four bytes and ".png" come to 244 bytes. The 196 bytes left for the stem hold 49
    // faces, which are 98 UTF-16 units in the QString, hence the factor 2 below.
    EXPECT_EQ(capped.toUtf8().size(), 196 + 4);
    EXPECT_EQ(capped, faces.left(2 * 49) + u".png"_s);
}

// Only ASCII letters, digits, hyphen and underscore survive in these rows. Dots are replaced too,
// so ".." cannot name the parent folder, and an empty id still gives a usable name, "_".
TEST(FileNamesTest, SafeFolderNamesKeepOnlyPlainCharacters) {
    EXPECT_EQ(safeFolderName(u"a/b c"_s), u"a_b_c"_s);
    EXPECT_EQ(safeFolderName(u""_s), u"_"_s);
    EXPECT_EQ(safeFolderName(u".."_s), u"__"_s);
    EXPECT_EQ(safeFolderName(u"a/b:c-d_e9"_s), u"a_b_c-d_e9"_s);
    EXPECT_EQ(safeFolderName(u"../x"_s), u"___x"_s);
    EXPECT_EQ(safeFolderName(u"Az09_-"_s), u"Az09_-"_s);
    // Replacement goes by UTF-16 unit: one for the accented letter and two for the emoji make
    // three underscores.
    EXPECT_EQ(safeFolderName(u"é\U0001F600"_s), u"___"_s);
}

// The error travels as an exception_ptr, which keeps its concrete type for choosing the text. A
// blocked file has a message of its own in both languages, a size mismatch gets the general one,
// and a cancelled request gives nullopt because there is nothing to tell the user.
TEST(FileNamesTest, OpenFileErrorsReadAsTheirTexts) {
    const AppLocalizationsEn en;
    const AppLocalizationsMn mn;
    const auto blocked = std::make_exception_ptr(BlockedFileError());
    EXPECT_EQ(openFileErrorText(en, blocked), u"Programs and scripts are not opened"_s);
    EXPECT_EQ(openFileErrorText(mn, blocked), u"Програм болон скриптийг нээхгүй"_s);
    EXPECT_EQ(openFileErrorText(en, std::make_exception_ptr(DownloadSizeMismatch())), u"Something went wrong. Please try again."_s);
    EXPECT_EQ(openFileErrorText(en, std::make_exception_ptr(ApiError(ApiErrorKind::cancelled))), std::nullopt);
}
