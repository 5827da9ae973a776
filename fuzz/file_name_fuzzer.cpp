// Feeds arbitrary text to the file-name functions. Beyond "no crash, leak or undefined
// behaviour" it checks what must hold for any name: a cleaned display name has no hidden
// characters or separators, no blanks at either end, at most 255 code points, and without
// its leading dots it cleans to a name again; a stored name is one path component of at
// most 200 UTF-8 bytes (or the safe id with its extension); a safe folder name is plain.

#include "features/media/file_names.h"
#include "fuzz_property.h"

#include <cstdint>

using namespace ravolin;
using namespace ravolin::fuzz;
using namespace Qt::StringLiterals;

namespace {

bool isHidden(uint c) {
    const QChar::Category category = QChar::category(char32_t(c));
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

void checkDisplayName(const QString& name, bool keepLeadingDots) {
    const std::optional<QString> cleaned = sanitizeFileName(name, keepLeadingDots);
    if (!cleaned) {
        return;
    }
    const QList<uint> points = cleaned->toUcs4();
    require(!points.isEmpty() && points.size() <= 255, "a cleaned name has 1 to 255 code points");
    for (uint c : points) {
        require(!isHidden(c) && c != ':' && c != '/' && c != '\\', "a cleaned name has no hidden characters or separators");
    }
    require(!QChar::isSpace(char32_t(points.first())) && !QChar::isSpace(char32_t(points.last())), "no blanks at either end");
    require(keepLeadingDots || points.first() != '.', "no leading dot unless kept");
    if (!keepLeadingDots) {
        require(sanitizeFileName(*cleaned).has_value(), "a cleaned name cleans to a name");
    }
}

void checkStoredName(const QString& name, const QString& id, ChatMediaKind kind) {
    ChatMedia media;
    media.id = id;
    media.kind = kind;
    media.name = name;
    const QString stored = receivedFileName(media);
    require(!stored.isEmpty() && stored != "."_L1 && stored != ".."_L1, "a stored name is a file name");
    require(!stored.contains(u'/') && !stored.contains(u'\\'), "a stored name has no separator");
    require(std::none_of(stored.cbegin(), stored.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }),
            "a stored name has no control character");
    const QString fallback = safeFolderName(id);
    require(stored.toUtf8().size() <= 200 || stored.startsWith(fallback), "a stored name has at most 200 bytes");

    require(!fallback.isEmpty() && (id.isEmpty() ? fallback == "_"_L1 : fallback.size() == id.size()), "one character for one");
    require(std::all_of(fallback.cbegin(), fallback.cend(),
                        [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-'; }),
            "a safe folder name is plain");
    const QString capped = capFileNameBytes(name);
    require(name.toUtf8().size() <= 200 ? capped == name : capped.toUtf8().size() <= 200, "a capped name has at most 200 bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // UTF-8 text, and the raw bytes as UTF-16 (which may hold unpaired surrogates).
    const QString utf8 = QString::fromUtf8(rest);
    const QString utf16 = QString::fromUtf16(reinterpret_cast<const char16_t*>(rest.constData()), rest.size() / 2);
    for (const QString& name : {utf8, utf16}) {
        checkDisplayName(name, flags & 1);
        const QString ext = fileExtensionOf(name);
        require(!ext.contains(u'.'), "an extension holds no dot");
        const QString mime = mimeTypeForFileName(name);
        require(mime == "application/octet-stream"_L1 || hasKnownMimeType(ext), "a type comes from the table");
        isBlockedFileName(name);
        const qsizetype split = name.size() / 2;
        checkStoredName(name.mid(split), name.left(split), ChatMediaKind((flags >> 1) & 3));
    }
    return 0;
}
