// Feeds arbitrary bytes to the chat JSON readers and the socket frame decoder. Beyond
// "no crash, leak or undefined behaviour" it checks properties that must hold for any
// input: a record read by Qt's reader and by the stored-text tape is the same record,
// and writing a record, reading it back and writing again gives the same text.

#include "core/json/json_object_reader.h"
#include "core/json/json_tape.h"
#include "core/json/json_writer.h"
#include "core/util/error.h"
#include "features/chat/data/chat_room.h"
#include "features/chat/data/chats_api_decoders.h"
#include "features/chat/data/message_read.h"
#include "features/chat/data/socket_frame.h"
#include "features/chat/records/chat_message.h"
#include "features/chat/records/waveform.h"
#include "fuzz_property.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace ravolin;
using namespace ravolin::fuzz;
using namespace Qt::StringLiterals;

namespace {

// A read that may fail with FormatError (and with nothing else).
template <typename Read>
auto attempt(Read read) -> std::optional<decltype(read())> {
    // A FormatError becomes an empty optional. Nothing here catches any other exception, so one
    // thrown by a reader ends the run as a finding.
    try {
        return read();
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

// Whether both texts parse as JSON objects, Qt's way and the tape's way.
struct BothViews {
    // Filled before the tape is parsed, so it can hold an object although ok is false. Callers
    // must test ok before they use either view.
    QJsonObject qt;
    std::optional<JsonTape> tape;
    bool ok = false;

    // Leaves ok false at the first step that fails. Text such as [1] parses without error but is
    // no object, so it stops at the first return.
    explicit BothViews(const QByteArray& text) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            return;
        }
        qt = document.object();
        try {
            // Text that Qt takes and the tape refuses is skipped, not reported: checkRecord
            // compares the readers of records, not the two parsers.
            tape.emplace(JsonTape::parse(QByteArrayView(text)));
        } catch (const FormatError&) {
            return;
        }
        ok = tape->root().isObject();
    }
};

// One record type: read from both views must agree; write, read back (both views), write
// again must give the same text and the same record.
template <typename Record, typename ReadQt, typename ReadTape>
void checkRecord(const char* name, const QByteArray& input, ReadQt readQt, ReadTape readTape) {
    // The checks build on each other: the readers must agree on the input first, then on the text
    // written from it. The dereferences further down need require not to return when its condition
    // is false.
    const BothViews views(input);
    if (!views.ok) {
        return;
    }
    const std::optional<Record> fromQt = attempt([&] { return readQt(views.qt); });
    const std::optional<Record> fromTape = attempt([&] { return readTape(views.tape->root().toObject()); });
    // Comparing the optionals covers failure too: two empty ones are equal, while one reader
    // failing where the other succeeds counts as a difference.
    if (fromQt != fromTape) {
        // Printed before broken, which is given only the property's text. The temporary strings
        // behind qPrintable live until the whole call ends, so the pointers stay valid for
        // fprintf.
        std::fprintf(stderr, "%s: Qt %s / tape %s\n", name, fromQt ? qPrintable(fromQt->toString()) : "fails",
                     fromTape ? qPrintable(fromTape->toString()) : "fails");
        broken("both readers give the same record");
    }
    if (!fromQt) {
        return;
    }
    const QByteArray written = jsonText(*fromQt).toUtf8();
    const BothViews again(written);
    require(again.ok, "a written record is JSON that both readers take");
    const std::optional<Record> backQt = attempt([&] { return readQt(again.qt); });
    const std::optional<Record> backTape = attempt([&] { return readTape(again.tape->root().toObject()); });
    require(backQt.has_value() && backTape.has_value(), "a written record reads back");
    require(backQt == backTape, "a written record reads back the same in both views");
    // Compared with the first written text, not with the input, which may have other spacing or
    // member order and still read as the same record.
    require(jsonText(*backQt).toUtf8() == written, "writing is stable after one round");
}

// Record cannot be deduced and must be named by the caller. The lambdas fix the argument type, so
// the one name fromJson serves both views.
template <typename Record>
void checkPlainRecord(const char* name, const QByteArray& input) {
    checkRecord<Record>(
        name, input, [](const QJsonObject& o) { return Record::fromJson(o); },
        [](const JsonTapeObject& o) { return Record::fromJson(o); });
}

// PreparedAttachment writes its stored form under other names.
struct StoredAttachment {
    // The wrapper offers the toJson, toString and equality that checkRecord works with, so the
    // stored form passes through the same checks as the plain records.
    PreparedAttachment file;
    void toJson(JsonWriter& writer) const { file.toStoredJson(writer); }
    QString toString() const { return file.toString(); }
    bool operator==(const StoredAttachment&) const = default;
};

// Most results are dropped: those calls only show that a reader returns or throws FormatError.
void checkApiReaders(const QByteArray& input) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    // A fixed time instead of the clock, so that the same input takes the same path on every run.
    const Timestamp now = Timestamp::fromMicros(1'767'225'600'000'000);
    attempt([&] { return ChatRoom::fromApiJson(object, now); });
    attempt([&] { return ChatMessage::fromJson(object, 7); });
    attempt([&] { return MessageRead::fromJson(object); });
    attempt([&] { return DeletedMessageRef::fromJson(object); });
    attempt([&] { return decodeChatRooms(object, now); });
    attempt([&] { return decodeChatRoom(object, now); });
    attempt([&] { return decodeChatMessages(object, 7); });
    attempt([&] { return decodeDeletedMessages(object); });
    attempt([&] { return decodeMessageReads(object); });
    attempt([&] { return decodeMediaLinks(object); });
    attempt([&] { return decodeMutedUntil(object); });
    if (const auto message = attempt([&] { return ChatMessage::fromJson(object, 7); })) {
        // The result is unused; the call is made only to run the search over whatever media was
        // read.
        message->earliestMediaExpiry();
        require(message->status == MessageStatus::sent, "a message from the server is sent");
    }
}

void checkTapeAndEdit(const QByteArray& input) {
    // Needs only the tape, so it also covers objects that Qt's parser refuses.
    std::optional<JsonTape> tape;
    try {
        tape.emplace(JsonTape::parse(QByteArrayView(input)));
    } catch (const FormatError&) {
        return;
    }
    if (!tape->root().isObject()) {
        return;
    }
    // The edit works on the raw text. For {"id":3,"online":false} the checks expect online to be
    // true and id still 3; for {"id":3} they expect online to be true as well.
    const QByteArray edited = replaceJsonMember(QByteArrayView(input), "online"_L1, "true");
    // Outside the try on purpose of the check: an edit that breaks the JSON throws FormatError out
    // of the function and ends the run.
    const JsonTape after = JsonTape::parse(QByteArrayView(edited));
    require(after.root().toObject().value("online"_L1).toBool(), "the edited member holds the new value");
    // The id is compared as text and as an integer because the input may hold either. The fallback
    // -7 is the same on both sides, so an id that is no integer passes the second comparison.
    require(after.root().toObject().value("id"_L1).toString() == tape->root().toObject().value("id"_L1).toString()
                && after.root().toObject().value("id"_L1).toInteger(-7) == tape->root().toObject().value("id"_L1).toInteger(-7),
            "the other members stay as they were");
}

void checkTextReaders(const QByteArray& input) {
    // Invalid UTF-8 becomes replacement characters here, so the text readers get well-formed text
    // for any input.
    const QString text = QString::fromUtf8(input);
    if (const auto frame = decodeSocketFrame(text)) {
        require(QJsonDocument(*frame).isObject(), "a socket frame is an object");
    }
    // Passes the bytes themselves, not the text, and so picks the binary overload: even bytes that
    // spell a valid frame must give nothing.
    require(!decodeSocketFrame(input).has_value(), "a binary frame gives nothing");

    const auto time = Timestamp::parse(QStringView(text));
    if (time) {
        // Times are compared, not texts, as the input may spell the same time differently from
        // toIsoString.
        const auto again = Timestamp::parse(QStringView(time->toIsoString()));
        require(again && *again == *time, "a written time reads back as the same time");
    }
    if (const auto waveform = decodeWaveformText(text)) {
        require(waveform->size() == kWaveformLength, "a waveform has 64 values");
        require(decodeWaveformText(encodeWaveform(*waveform)) == waveform, "a waveform reads back");
    }

    // Any text written as a JSON string reads back as itself.
    const QByteArray quoted = JsonWriter::quoted(text).toUtf8();
    // The root is a bare string here, not an object. The text came from fromUtf8 and so holds no
    // unpaired surrogate that toUtf8 would replace, which is why exact equality can be asked.
    const JsonTape tape = JsonTape::parse(QByteArrayView(quoted));
    require(tape.root().toString() == text, "a written string reads back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // These three run on every input, since none of them compares Qt's view with the tape's.
    checkTextReaders(input);
    checkApiReaders(input);
    checkTapeAndEdit(input);
    // Qt's reader drops a byte-order mark inside a text, which the tape keeps: the two
    // views are compared only on inputs without one.
    if (input.contains("\xef\xbb\xbf")) {
        return 0;
    }
    // Every record type gets the whole input. One that does not fit a type still tests it, as both
    // readers must then refuse it.
    checkPlainRecord<MediaLink>("MediaLink", input);
    checkPlainRecord<ChatPeer>("ChatPeer", input);
    checkPlainRecord<RoomMember>("RoomMember", input);
    checkPlainRecord<ReplyMediaRef>("ReplyMediaRef", input);
    checkPlainRecord<LastMessagePreview>("LastMessagePreview", input);
    checkPlainRecord<ReplyPreview>("ReplyPreview", input);
    checkPlainRecord<SystemEvent>("SystemEvent", input);
    checkPlainRecord<CallEventSummary>("CallEventSummary", input);
    checkPlainRecord<ChatMedia>("ChatMedia", input);
    checkPlainRecord<OutboxMedia>("OutboxMedia", input);
    checkRecord<StoredAttachment>(
        "PreparedAttachment", input,
        [](const QJsonObject& o) { return StoredAttachment{PreparedAttachment::fromStoredJson(o)}; },
        [](const JsonTapeObject& o) { return StoredAttachment{PreparedAttachment::fromStoredJson(o)}; });
    return 0;
}
