/*
 * Judges and rewrites file names as plain text. One path takes the last extension through
 * fileExtensionOf and looks it up in the MIME table or the blocked set, both of them built on
 * first use and only read afterwards. The other path rewrites a name: sanitizeFileName counts code
 * points, for names that are shown, while receivedFileName and capFileNameBytes end in UTF-8
 * bytes, for names that are stored. isRefusedFileName joins the two by testing a name before and
 * after cleaning.
 */
#include "features/media/file_names.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The longest display name of a picked file, in code points.
constexpr qsizetype kMaxNameCodePoints = 255;
// The longest extension kept when a name is cut (code points for display names,
// UTF-8 bytes for stored names).
constexpr qsizetype kMaxExtensionLength = 20;
// The longest stored name in UTF-8 bytes: ".part" still fits the file system's 255.
constexpr qsizetype kMaxStoredNameBytes = 200;

// Keys are lower case and without a dot, the form fileExtensionOf returns; a key written any other
// way would not be found through it.
const QHash<QString, QString>& mimeTable() {
    static const QHash<QString, QString> table{
        {u"pdf"_s, u"application/pdf"_s},
        {u"doc"_s, u"application/msword"_s},
        {u"docx"_s, u"application/vnd.openxmlformats-officedocument.wordprocessingml.document"_s},
        {u"xls"_s, u"application/vnd.ms-excel"_s},
        {u"xlsx"_s, u"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"_s},
        {u"ppt"_s, u"application/vnd.ms-powerpoint"_s},
        {u"pptx"_s, u"application/vnd.openxmlformats-officedocument.presentationml.presentation"_s},
        {u"txt"_s, u"text/plain"_s},
        {u"csv"_s, u"text/csv"_s},
        {u"rtf"_s, u"application/rtf"_s},
        {u"odt"_s, u"application/vnd.oasis.opendocument.text"_s},
        {u"ods"_s, u"application/vnd.oasis.opendocument.spreadsheet"_s},
        {u"odp"_s, u"application/vnd.oasis.opendocument.presentation"_s},
        {u"zip"_s, u"application/zip"_s},
        {u"rar"_s, u"application/vnd.rar"_s},
        {u"7z"_s, u"application/x-7z-compressed"_s},
        {u"jpg"_s, u"image/jpeg"_s},
        {u"jpeg"_s, u"image/jpeg"_s},
        {u"png"_s, u"image/png"_s},
        {u"gif"_s, u"image/gif"_s},
        {u"webp"_s, u"image/webp"_s},
        {u"heic"_s, u"image/heic"_s},
        {u"mp3"_s, u"audio/mpeg"_s},
        {u"m4a"_s, u"audio/mp4"_s},
        {u"aac"_s, u"audio/aac"_s},
        {u"wav"_s, u"audio/wav"_s},
        {u"ogg"_s, u"audio/ogg"_s},
        {u"mp4"_s, u"video/mp4"_s},
        {u"mov"_s, u"video/quicktime"_s},
        {u"m4v"_s, u"video/x-m4v"_s},
        {u"webm"_s, u"video/webm"_s},
        {u"epub"_s, u"application/epub+zip"_s},
    };
    return table;
}

// Entries must be lower case without a dot, because isBlockedFileName folds the extension to lower
// case before it looks here.
const QSet<QString>& blockedExtensions() {
    static const QSet<QString> blocked{
        u"apk"_s,  u"exe"_s,  u"bat"_s,  u"cmd"_s,  u"msi"_s,     u"sh"_s,   u"jar"_s,  u"ipa"_s,          u"dmg"_s,
        u"app"_s,  u"scr"_s,  u"js"_s,   u"vbs"_s,  u"ps1"_s,     u"com"_s,  u"pif"_s,  u"lnk"_s,          u"hta"_s,
        u"wsf"_s,  u"vbe"_s,  u"jse"_s,  u"msc"_s,  u"cpl"_s,     u"reg"_s,  u"xapk"_s, u"apks"_s,         u"apkm"_s,
        u"aab"_s,  u"appx"_s, u"msix"_s, u"command"_s, u"pkg"_s,  u"mobileconfig"_s, u"html"_s, u"htm"_s, u"svg"_s,
    };
    return blocked;
}

const QString kDefaultMimeType = u"application/octet-stream"_s;

// A plain function, so that it can be passed by pointer to trimStart and trimEnd; QChar::isSpace
// is overloaded and takes another character type.
bool isSpace(uint c) {
    return QChar::isSpace(c);
}

bool isDotOrSpace(uint c) {
    return c == U'.' || isSpace(c);
}

// Control, format, line separator and paragraph separator characters: invisible, or
// able to reorder or break what is shown around them.
bool isHiddenCharacter(uint c) {
    // Tabs and line feeds count as control characters, so sanitizeFileName drops them instead of
    // keeping a blank: "a", tab, "b" becomes "ab".
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Code points as QString::toUcs4 gives them (an unpaired surrogate becomes U+FFFD).
using CodePoints = QList<uint>;

void trimEnd(CodePoints& text, bool (*matches)(uint)) {
    while (!text.isEmpty() && matches(text.last())) {
        text.removeLast();
    }
}

// Finds the first code point to keep and removes all before it in one step; when every one
// matches, the list ends up empty.
void trimStart(CodePoints& text, bool (*matches)(uint)) {
    const auto first = std::find_if_not(text.cbegin(), text.cend(), matches);
    text.remove(0, first - text.cbegin());
}

// Bytes one code point takes in UTF-8: "a" 1, "é" 2, "€" 3, an emoji beyond U+FFFF 4.
qsizetype utf8Length(uint c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

QString fromCodePoints(const CodePoints& text) {
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(text.constData()), text.size());
}

} // namespace

QString fileExtensionOf(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && name.at(end - 1).isSpace()) {
        --end;
    }
    // Dots and spaces may alternate at the end, so both are taken in one loop: "Report.PDF. ."
    // shrinks to "Report.PDF" and gives "pdf". Windows drops such endings too, so they must not
    // hide the real extension.
    while (end > 0 && (name.at(end - 1) == u'.' || name.at(end - 1) == u' ')) {
        --end;
    }
    const QStringView kept = QStringView(name).left(end);
    // The kept part cannot end in a dot any more, so whenever a dot is found at least one
    // character follows it.
    const qsizetype dot = kept.lastIndexOf(u'.');
    if (dot < 0) {
        return {};
    }
    return kept.mid(dot + 1).toString().toLower();
}

bool hasKnownMimeType(const QString& ext) {
    return mimeTable().contains(ext);
}

QString mimeTypeForFileName(const QString& name) {
    const QString ext = fileExtensionOf(name);
    const bool ascii = std::all_of(ext.cbegin(), ext.cend(), [](QChar c) { return c.unicode() <= 0x7F; });
    if (!ascii) {
        return kDefaultMimeType;
    }
    return mimeTable().value(ext, kDefaultMimeType);
}

bool isBlockedFileName(const QString& name) {
    // Through upper case and back: letters such as the long s or the Kelvin sign fold to
    // the ASCII letters a system may read them as.
    const QString ext = fileExtensionOf(name).toUpper().toLower();
    return !ext.isEmpty() && blockedExtensions().contains(ext);
}

bool isRefusedFileName(const QString& name) {
    // Leading dots are kept because trimming them would turn ".exe" into "exe", a name without an
    // extension. When cleaning leaves nothing, only the raw name decides.
    const std::optional<QString> cleaned = sanitizeFileName(name, true);
    return isBlockedFileName(name) || (cleaned && isBlockedFileName(*cleaned));
}

std::optional<QString> sanitizeFileName(const QString& name, bool keepLeadingDots) {
    CodePoints text;
    // Hidden characters go before the trims, so that blanks and dots which stood behind them are
    // at the ends by then.
    for (uint c : name.toUcs4()) {
        if (isHiddenCharacter(c)) {
            continue;
        }
        text.append(c == U':' || c == U'/' || c == U'\\' ? U'_' : c);
    }
    trimStart(text, isSpace);
    trimEnd(text, isSpace);
    trimEnd(text, isDotOrSpace);
    if (!keepLeadingDots) {
        trimStart(text, isDotOrSpace);
    }
    // all_of is true for an empty list, which is what the trims leave of a name made only of
    // blanks and dots.
    if (std::all_of(text.cbegin(), text.cend(), [](uint c) { return c == U'.'; })) {
        return std::nullopt;
    }
    if (text.size() <= kMaxNameCodePoints) {
        return fromCodePoints(text);
    }
    const qsizetype dot = text.lastIndexOf(U'.');
    // A dot at index 0 starts the name and not an extension. The extension keeps its dot, which
    // counts towards the limit of 20.
    CodePoints ext = dot < 1 ? CodePoints() : text.mid(dot);
    if (ext.size() > kMaxExtensionLength) {
        ext.clear();
    }
    CodePoints stem = ext.isEmpty() ? text : text.first(dot);
    // The stem gets what the extension leaves of 255: with ".jpeg" (5) it is cut to 250 code
    // points.
    stem.resize(std::min(stem.size(), kMaxNameCodePoints - ext.size()));
    // The cut may fall just behind a blank, which would then stand before the extension.
    trimEnd(stem, isSpace);
    return fromCodePoints(stem + ext);
}

QString receivedFileName(const ChatMedia& media) {
    if (media.kind == ChatMediaKind::file) {
        const QString sent = media.name.value_or(QString());
        // Both kinds of separator count, whatever system the name comes from: "C:\docs\a.pdf"
        // gives "a.pdf". With neither present the index is -1 and the whole name is kept.
        const qsizetype separator = std::max(sent.lastIndexOf(u'/'), sent.lastIndexOf(u'\\'));
        QString name = sent.mid(separator + 1);
        // Must come before the tests below, or a control character next to "." or ".." would let
        // that name pass them.
        name.removeIf([](QChar c) { return c.unicode() <= 0x1F || c.unicode() == 0x7F; });
        name = name.trimmed();
        if (!name.isEmpty() && name != "."_L1 && name != ".."_L1) {
            return capFileNameBytes(name);
        }
    }
    // Reached by the other kinds and by a file whose name came out empty, "." or "..". The id goes
    // through safeFolderName, so it adds no separator or dot of its own.
    switch (media.kind) {
    case ChatMediaKind::video:
        return safeFolderName(media.id) + ".mp4"_L1;
    case ChatMediaKind::audio:
        return safeFolderName(media.id) + ".m4a"_L1;
    case ChatMediaKind::image:
        return safeFolderName(media.id) + ".jpg"_L1;
    case ChatMediaKind::file:
        break;
    }
    return safeFolderName(media.id) + ".bin"_L1;
}

QString capFileNameBytes(const QString& name) {
    if (name.toUtf8().size() <= kMaxStoredNameBytes) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    QString ext = dot < 1 ? QString() : name.mid(dot);
    qsizetype extBytes = ext.toUtf8().size();
    if (extBytes > kMaxExtensionLength) {
        ext.clear();
        extBytes = 0;
    }
    // Code points rather than UTF-16 units, so that the cut never splits a surrogate pair.
    CodePoints stem = (ext.isEmpty() ? name : name.left(dot)).toUcs4();
    qsizetype bytes = extBytes;
    for (uint c : stem) {
        bytes += utf8Length(c);
    }
    // Example: 120 times "é" and ".pdf" make 244 bytes; 22 letters are dropped, leaving 98 * 2 + 4
    // = 200.
    while (bytes > kMaxStoredNameBytes && !stem.isEmpty()) {
        bytes -= utf8Length(stem.takeLast());
    }
    return fromCodePoints(stem) + ext;
}

// Dots are replaced as well, so ".." becomes "__" and cannot name a parent folder. The length
// stays the same, and a character beyond U+FFFF, being two UTF-16 units, becomes "__".
QString safeFolderName(const QString& id) {
    if (id.isEmpty()) {
        return u"_"_s;
    }
    QString safe = id;
    for (QChar& c : safe) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        if (!allowed) {
            c = u'_';
        }
    }
    return safe;
}

} // namespace ravolin
