#include "features/people/vcard_address_book.h"

#include "core/async/worker_pool.h"
#include "features/media/desktop_file_dialog.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>
#include <cctype>

namespace ravolin {

using namespace Qt::StringLiterals;

namespace {

// The longest line kept; the rest of a longer one (a photo's data unfolded) is passed over.
constexpr qint64 kMaxLineBytes = 16 * 1024;
// The longest name or number property kept, folded lines joined; a longer one is no name
// or number and is passed over.
constexpr qsizetype kMaxPropertyBytes = 4 * 1024;
// The most contacts read from one file: more than any address book holds, so that a
// huge file cannot fill the memory.
constexpr qsizetype kMaxContacts = 100'000;

// One line of the file without its line break.
struct FileLine {
    QByteArray bytes;
    // The line was longer than kMaxLineBytes: bytes holds only its start.
    bool cut = false;
};

class LineSource {
public:
    explicit LineSource(QIODevice& device) : m_device(device) {}

    std::optional<FileLine> next() {
        if (m_device.atEnd()) {
            return std::nullopt;
        }
        FileLine line{readPart(), false};
        if (m_first) {
            m_first = false;
            if (line.bytes.startsWith("\xEF\xBB\xBF")) {
                line.bytes.remove(0, 3);
            }
        }
        bool ended = line.bytes.endsWith('\n');
        while (!ended && !m_device.atEnd()) {
            line.cut = true;
            ended = readPart().endsWith('\n');
        }
        while (line.bytes.endsWith('\n') || line.bytes.endsWith('\r')) {
            line.bytes.chop(1);
        }
        return line;
    }

private:
    QByteArray readPart() {
        QByteArray part = m_device.readLine(kMaxLineBytes);
        if (part.isEmpty() && !m_device.atEnd()) {
            throw AddressBookError(u"the contacts file could not be read"_s);
        }
        return part;
    }

    QIODevice& m_device;
    bool m_first = true;
};

// The index of the first ':' outside double quotes (parameter values may be quoted), or -1.
qsizetype valueStart(const QByteArray& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"') {
            quoted = !quoted;
        } else if (line[i] == ':' && !quoted) {
            return i;
        }
    }
    return -1;
}

// The property name of a line: before the first ';' or ':', upper case, without its group
// ("item1.TEL" is TEL).
QByteArray propertyName(const QByteArray& line) {
    qsizetype end = 0;
    while (end < line.size() && line[end] != ';' && line[end] != ':') {
        ++end;
    }
    QByteArray name = line.left(end).trimmed().toUpper();
    return name.mid(name.lastIndexOf('.') + 1);
}

bool isQuotedPrintable(const QByteArray& line) {
    const qsizetype colon = valueStart(line);
    return colon > 0 && line.left(colon).toUpper().contains("QUOTED-PRINTABLE");
}

// Parameters as written ("TYPE=CELL", "CHARSET=UTF-8", "QUOTED-PRINTABLE"), split at ';'
// outside quotes.
QList<QByteArray> parametersOf(const QByteArray& header) {
    QList<QByteArray> parameters;
    bool quoted = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= header.size(); ++i) {
        const char c = i < header.size() ? header[i] : ';';
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            if (start >= 0) {
                parameters << header.mid(start, i - start).trimmed();
            }
            start = i + 1;
        }
    }
    return parameters;
}

std::optional<QByteArray> parameter(const QList<QByteArray>& parameters, const char* key) {
    const QByteArray prefix = QByteArray(key) + '=';
    for (const QByteArray& entry : parameters) {
        if (entry.toUpper().startsWith(prefix)) {
            QByteArray value = entry.mid(prefix.size());
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
                value = value.mid(1, value.size() - 2);
            }
            return value;
        }
    }
    return std::nullopt;
}

QByteArray decodeQuotedPrintable(const QByteArray& encoded) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '=' && i + 2 < encoded.size() && std::isxdigit(uchar(encoded[i + 1])) && std::isxdigit(uchar(encoded[i + 2]))) {
            bytes += char(encoded.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            bytes += encoded[i];
        }
    }
    return bytes;
}

QString decodeText(const QByteArray& bytes, const std::optional<QByteArray>& charset) {
    if (charset && charset->toUpper() != "UTF-8") {
        QStringDecoder decoder(charset->constData());
        if (decoder.isValid()) {
            return decoder.decode(bytes);
        }
    }
    return QString::fromUtf8(bytes);
}

// Text with its escapes ("\\," "\\;" "\\\\" "\\n") taken out.
QString unescaped(QStringView text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            ++i;
            plain += (text[i] == u'n' || text[i] == u'N') ? QChar(u'\n') : text[i];
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The parts of a structured value, split at ';' that are not escaped.
QList<QStringView> components(QStringView value) {
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == u';') {
            parts << value.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << value.sliced(start);
    return parts;
}

// "Prefix Given Additional Family Suffix" of N ("Family;Given;Additional;Prefix;Suffix"),
// the empty parts left out.
QString structuredName(QStringView value) {
    const QList<QStringView> parts = components(value);
    QStringList words;
    for (const int index : {3, 1, 2, 0, 4}) {
        if (index < parts.size()) {
            // Several values of one part are separated by commas.
            const QString part = unescaped(parts[index]).replace(u',', u' ').simplified();
            if (!part.isEmpty()) {
                words << part;
            }
        }
    }
    return words.join(u' ');
}

// The number of a TEL value: as written, or the number of a "tel:" address without its
// parameters ("tel:+1-555-0100;ext=7" is "+1-555-0100").
QString telephoneNumber(const QString& value, const QList<QByteArray>& parameters) {
    const bool uri = parameter(parameters, "VALUE").value_or(QByteArray()).toLower() == "uri";
    if (!uri && !value.startsWith(u"tel:"_s, Qt::CaseInsensitive)) {
        return value;
    }
    QString number = value.startsWith(u"tel:"_s, Qt::CaseInsensitive) ? value.mid(4) : value;
    number.truncate(number.indexOf(u';') < 0 ? number.size() : number.indexOf(u';'));
    return QUrl::fromPercentEncoding(number.toUtf8());
}

struct Card {
    std::optional<QString> formattedName;
    std::optional<QString> structuredName;
    QStringList numbers;
};

class VCardReader {
public:
    // Takes one whole property line (folded lines joined).
    void take(const QByteArray& line) {
        const QByteArray name = propertyName(line);
        const qsizetype colon = valueStart(line);
        if (colon < 0) {
            return;
        }
        const QByteArray rawValue = line.mid(colon + 1);
        if (name == "BEGIN" && rawValue.trimmed().toUpper() == "VCARD") {
            if (m_depth++ == 0) {
                m_card = Card{};
                m_sawCard = true;
            }
            return;
        }
        if (name == "END" && rawValue.trimmed().toUpper() == "VCARD") {
            if (m_depth > 0 && --m_depth == 0) {
                finishCard();
            }
            return;
        }
        // A card inside a card (an agent's) is not a contact of its own.
        if (m_depth != 1) {
            return;
        }
        const QList<QByteArray> parameters = parametersOf(line.left(colon));
        const QByteArray bytes = isQuotedPrintable(line) ? decodeQuotedPrintable(rawValue) : rawValue;
        const QString value = decodeText(bytes, parameter(parameters, "CHARSET"));
        if (name == "FN") {
            m_card.formattedName = unescaped(value);
        } else if (name == "N") {
            m_card.structuredName = structuredName(value);
        } else if (name == "TEL") {
            if (const QString number = telephoneNumber(value, parameters); !number.trimmed().isEmpty()) {
                m_card.numbers << number;
            }
        }
    }

    // The end of the text: a card that was not closed still counts.
    QList<AddressBookContact> finish() {
        if (m_depth > 0) {
            finishCard();
        }
        if (!m_sawCard) {
            throw AddressBookError(u"the file holds no contacts"_s);
        }
        return m_contacts;
    }

    bool isFull() const { return m_contacts.size() >= kMaxContacts; }

    // Whether a line of this name is kept whole; every other is only followed to its end.
    static bool wanted(const QByteArray& name) {
        return name == "BEGIN" || name == "END" || name == "FN" || name == "N" || name == "TEL";
    }

private:
    void finishCard() {
        m_depth = 0;
        if (m_card.numbers.isEmpty()) {
            return;
        }
        AddressBookContact contact;
        contact.numbers = m_card.numbers;
        if (m_card.formattedName && !m_card.formattedName->trimmed().isEmpty()) {
            contact.name = m_card.formattedName;
        } else if (m_card.structuredName && !m_card.structuredName->isEmpty()) {
            contact.name = m_card.structuredName;
        }
        m_contacts << contact;
    }

    int m_depth = 0;
    bool m_sawCard = false;
    Card m_card;
    QList<AddressBookContact> m_contacts;
};

// One property being joined from its lines.
struct OpenProperty {
    QByteArray line;
    bool kept = false;
    bool quotedPrintable = false;
    // Its last line ended in a quoted-printable soft break: the next line goes on with it.
    bool softBreak = false;
    // Longer than any name or number: dropped.
    bool tooLong = false;
};

} // namespace

QList<AddressBookContact> readVCards(QIODevice& device) {
    LineSource lines(device);
    VCardReader reader;
    std::optional<OpenProperty> open;
    const auto close = [&] {
        if (open && open->kept && !open->tooLong) {
            reader.take(open->line);
        }
        open.reset();
    };
    while (!reader.isFull()) {
        const std::optional<FileLine> line = lines.next();
        if (!line) {
            break;
        }
        const bool folded = line->bytes.startsWith(' ') || line->bytes.startsWith('\t');
        if (open && (folded || open->softBreak)) {
            QByteArray more = folded && !open->softBreak ? line->bytes.mid(1) : line->bytes;
            if (open->softBreak) {
                open->line.chop(1);
            }
            open->softBreak = open->quotedPrintable && more.endsWith('=');
            if (open->kept) {
                open->line += more;
                open->tooLong = open->tooLong || line->cut || open->line.size() > kMaxPropertyBytes;
            }
            continue;
        }
        close();
        OpenProperty next;
        next.kept = VCardReader::wanted(propertyName(line->bytes));
        next.quotedPrintable = isQuotedPrintable(line->bytes);
        next.softBreak = next.quotedPrintable && line->bytes.endsWith('=');
        next.tooLong = line->cut || line->bytes.size() > kMaxPropertyBytes;
        if (next.kept) {
            next.line = line->bytes;
        }
        open = std::move(next);
    }
    close();
    return reader.finish();
}

QList<AddressBookContact> readVCardFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AddressBookError(u"the contacts file could not be opened"_s);
    }
    return readVCards(file);
}

QCoro::Task<std::optional<ContactsAccess>> VCardFileAddressBook::requestAccess() {
    if (!m_file) {
        co_await pickFile();
    }
    co_return contactsAccessFromPermission(permission());
}

QCoro::Task<std::optional<ContactsAccess>> VCardFileAddressBook::checkAccess() {
    co_return contactsAccessFromPermission(permission());
}

QCoro::Task<> VCardFileAddressBook::openSettings() {
    co_await pickFile();
}

QCoro::Task<QList<AddressBookContact>> VCardFileAddressBook::readContacts() {
    if (!m_file) {
        throw AddressBookError(u"no contacts file was picked"_s);
    }
    // Read once: the next run asks for the file again.
    const QString path = *std::exchange(m_file, std::nullopt);
    co_return co_await runOnWorker([path] { return readVCardFile(path); });
}

ContactsPermission VCardFileAddressBook::permission() const {
    if (m_file) {
        return ContactsPermission::granted;
    }
    return m_declined ? ContactsPermission::denied : ContactsPermission::notDetermined;
}

QCoro::Task<> VCardFileAddressBook::pickFile() {
    const QStringList chosen = co_await m_lifetime.guard(m_dialog->openFiles(OpenFilesRequest{.vCardsOnly = true}));
    if (chosen.isEmpty()) {
        m_declined = true;
    } else {
        m_file = chosen.first();
        m_declined = false;
    }
}

const Provider<std::shared_ptr<AddressBook>> addressBookProvider{
    [](Ref& ref) -> std::shared_ptr<AddressBook> { return std::make_shared<VCardFileAddressBook>(ref.read(fileDialogProvider)); },
    "addressBookProvider"};

} // namespace ravolin
