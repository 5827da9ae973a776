// Feeds arbitrary bytes, as a file in memory, to the MP4 box walker and metadata
// stripper. Beyond "no crash, leak or undefined behaviour" it checks what must hold for
// any input: a failure is an Mp4Unreadable and leaves every byte as it was; a strip keeps
// the length, changes only bytes inside the boxes it blanked (to "free" and zeros), and
// a second strip blanks nothing.

#include "features/media/mp4_boxes.h"
#include "fuzz_property.h"

#include <QBuffer>
#include <cstdint>

using namespace ravolin;
using namespace ravolin::fuzz;
using namespace Qt::StringLiterals;

namespace {

struct Outcome {
    std::optional<int> blanked;
    QByteArray bytes;
};

Outcome strip(const QByteArray& input) {
    QBuffer file;
    file.setData(input);
    file.open(QIODevice::ReadWrite);
    Outcome outcome;
    try {
        outcome.blanked = stripMp4Metadata(file);
    } catch (const Mp4Unreadable&) {
    }
    outcome.bytes = file.data();
    return outcome;
}

// Whether every byte that differs lies in a box that reads "free" now and whose
// contents are zeros, at the top level, in the movie box or in a track box.
bool changesAreBlankedBoxes(const QByteArray& before, const QByteArray& after) {
    QBuffer file;
    file.setData(after);
    file.open(QIODevice::ReadOnly);
    QByteArray expected = before;
    const std::function<void(qint64, qint64, int)> visit = [&](qint64 start, qint64 end, int depth) {
        forEachMp4Box(file, start, end, [&](const Mp4Box& box) {
            if (box.type == "free"_L1 && before.mid(box.start + 4, 4) != "free") {
                expected.replace(box.start + 4, 4, "free");
                expected.replace(box.payloadStart(), box.end - box.payloadStart(), QByteArray(box.end - box.payloadStart(), '\0'));
            } else if ((depth == 0 && box.type == "moov"_L1) || (depth == 1 && box.type == "trak"_L1)) {
                visit(box.payloadStart(), box.end, depth + 1);
            }
        });
    };
    visit(0, file.size(), 0);
    return expected == after;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const Outcome first = strip(input);
    require(first.bytes.size() == input.size(), "the length never changes");
    if (!first.blanked) {
        require(first.bytes == input, "a refused file is left as it was");
        return 0;
    }
    require(*first.blanked >= 0, "a count of boxes");
    require(*first.blanked > 0 || first.bytes == input, "nothing blanked, nothing changed");
    require(changesAreBlankedBoxes(input, first.bytes), "only blanked boxes change");
    const Outcome second = strip(first.bytes);
    require(second.blanked == 0 && second.bytes == first.bytes, "a second strip blanks nothing");
    return 0;
}
