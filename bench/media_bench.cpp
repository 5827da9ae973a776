// The media figures, each measured beside a plain baseline in the same run:
//  - a 12-megapixel photo made into its main image and thumbnail by the image compress
//    service, beside a plain QImage decode, scale and encode of the same file to the same
//    two sizes (cpu_vs_plain, the process's CPU time, which a busy machine moves less than
//    the wall time; time_vs_plain);
//  - the metadata of a 1 GiB MP4 (a sparse file in a temporary folder, with 64 MiB of user
//    data and 1 MiB of track metadata) blanked by the stripper, beside plain writes of the
//    same bytes at offsets known in advance (time_vs_plain); the peak memory the stripper
//    adds is reported beside the file's size (goal: the same for any size, under 16 MiB).
// The ratios are medians of the iterations' ratios, printed last.

#include "core/async/run_task.h"
#include "features/media/image_compress_service.h"
#include "features/media/mp4_boxes.h"
#include "support/process_timing.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace ravolin;
using ravolin::bench::processCpuSeconds;
using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}


double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Our time over the baseline's, one pair per iteration; the median ratio is reported.
struct Pairs {
    std::vector<double> ours;
    std::vector<double> baseline;
    double medianTimeRatio() const {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            ratios.push_back(ours[i] / baseline[i]);
        }
        return median(ratios);
    }
};

// The lines to print once every benchmark has run.
QStringList& results() {
    static QStringList lines;
    return lines;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char* field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

// Starts a new peak: the high-water mark of the resident set drops to its current size.
void resetPeakMemory() {
    QFile clear(u"/proc/self/clear_refs"_s);
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return bytes;
}

// A photo-like 12-megapixel picture: smooth shading with fine grain, as a JPEG of quality 92.
QByteArray twelveMegapixelPhoto() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator grain(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(grain.bounded(24)) - 12;
            const int r = int(128 + 100 * std::sin(x / 300.0) + noise);
            const int g = int(128 + 100 * std::cos(y / 250.0) + noise);
            const int b = int(128 + 60 * std::sin((x + y) / 180.0) + noise);
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return encodeJpeg(image, 92);
}


void BM_CompressPhoto(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"photo.jpg"_s);
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(twelveMegapixelPhoto());
    }
    const ImageCompressService service(std::make_shared<DesktopImageCompressor>());
    Pairs times;
    Pairs cpu;
    for (auto _ : state) {
        auto start = Clock::now();
        double cpuStart = processCpuSeconds();
        const CompressedPhoto photo = runTask(service.compressWithThumbnail(path), std::chrono::minutes(2));
        const double ours = secondsSince(start);
        cpu.ours.push_back(processCpuSeconds() - cpuStart);

        start = Clock::now();
        cpuStart = processCpuSeconds();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QImage decoded = QImage::fromData(file.readAll());
        const QImage main = decoded.scaled(2048, 1536, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QByteArray mainBytes = encodeJpeg(main, 80);
        const QByteArray thumbBytes = encodeJpeg(main.scaled(400, 300, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), 70);
        times.ours.push_back(ours);
        times.baseline.push_back(secondsSince(start));
        cpu.baseline.push_back(processCpuSeconds() - cpuStart);

        if (photo.main.width() != 2048 || photo.thumbnail.width() != 400 || mainBytes.isEmpty() || thumbBytes.isEmpty()) {
            state.SkipWithError("wrong sizes");
            return;
        }
    }
    state.counters["ours_ms"] = median(times.ours) * 1000;
    state.counters["plain_ms"] = median(times.baseline) * 1000;
    state.counters["time_vs_plain"] = times.medianTimeRatio();
    state.counters["ours_cpu_ms"] = median(cpu.ours) * 1000;
    state.counters["plain_cpu_ms"] = median(cpu.baseline) * 1000;
    state.counters["cpu_vs_plain"] = cpu.medianTimeRatio();
    results() << u"ratio compress 12 MP photo / plain decode-scale-encode, CPU time (median): %1"_s.arg(cpu.medianTimeRatio(), 0, 'f', 2);
    results() << u"ratio compress 12 MP photo / plain decode-scale-encode, wall time (median): %1"_s.arg(times.medianTimeRatio(), 0, 'f', 2);
}
BENCHMARK(BM_CompressPhoto)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

constexpr qint64 kFileSize = qint64(1) << 30;
constexpr qint64 kUserData = qint64(64) << 20;
constexpr qint64 kTrackMeta = qint64(1) << 20;

QByteArray boxHeader(const char* type, qint64 size, bool large) {
    QByteArray header(large ? 16 : 8, '\0');
    qToBigEndian<quint32>(large ? 1 : quint32(size), header.data());
    std::memcpy(header.data() + 4, type, 4);
    if (large) {
        qToBigEndian<quint64>(quint64(size), header.data() + 8);
    }
    return header;
}

// Where the two metadata boxes of the benchmark file lie.
struct Mp4Layout {
    qint64 userData = 0;
    qint64 trackMeta = 0;
};

// ftyp, moov (mvhd, a 64-bit user data box, a trak with tkhd, meta and mdia), then an
// mdat with a 64-bit size that fills the file to 1 GiB; only the headers are written.
Mp4Layout writeSparseMp4(QFile& file) {
    const QByteArray ftyp = boxHeader("ftyp", 16, false) + "isomiso2";
    const QByteArray mvhd = boxHeader("mvhd", 108, false) + QByteArray(100, '\0');
    const QByteArray tkhd = boxHeader("tkhd", 92, false) + QByteArray(84, '\0');
    const QByteArray mdia = boxHeader("mdia", 8, false);
    const qint64 trakSize = 8 + tkhd.size() + kTrackMeta + mdia.size();
    const qint64 moovSize = 8 + mvhd.size() + kUserData + trakSize;
    Mp4Layout layout;
    QByteArray head = ftyp + boxHeader("moov", moovSize, false) + mvhd;
    layout.userData = head.size();
    file.seek(0);
    file.write(head + boxHeader("udta", kUserData, true));
    const qint64 trak = layout.userData + kUserData;
    layout.trackMeta = trak + 8 + tkhd.size();
    file.seek(trak);
    file.write(boxHeader("trak", trakSize, false) + tkhd + boxHeader("meta", kTrackMeta, false));
    const qint64 mdat = layout.trackMeta + kTrackMeta + mdia.size();
    file.seek(mdat - mdia.size());
    file.write(mdia + boxHeader("mdat", kFileSize - mdat, true));
    file.resize(kFileSize);
    return layout;
}

// Puts the two metadata types back, so that every iteration has something to blank.
void restoreTypes(QFile& file, const Mp4Layout& layout) {
    file.seek(layout.userData + 4);
    file.write("udta");
    file.seek(layout.trackMeta + 4);
    file.write("meta");
    file.flush();
}

void plainBlank(QFile& file, qint64 start, int header, qint64 size) {
    static const QByteArray zeros(65536, '\0');
    file.seek(start + 4);
    file.write("free");
    file.seek(start + header);
    for (qint64 left = size - header; left > 0; left -= zeros.size()) {
        file.write(zeros.constData(), std::min<qint64>(left, zeros.size()));
    }
}

void BM_StripMp4(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"video.mp4"_s);
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    const Mp4Layout layout = writeSparseMp4(file);
    Pairs times;
    qint64 peakAddedKiB = 0;
    for (auto _ : state) {
        restoreTypes(file, layout);
        const qint64 before = statusKiB("VmRSS");
        resetPeakMemory();
        auto start = Clock::now();
        const int blanked = stripMp4Metadata(path);
        const double ours = secondsSince(start);
        peakAddedKiB = std::max(peakAddedKiB, statusKiB("VmHWM") - before);

        restoreTypes(file, layout);
        start = Clock::now();
        plainBlank(file, layout.userData, 16, kUserData);
        plainBlank(file, layout.trackMeta, 8, kTrackMeta);
        file.flush();
        times.ours.push_back(ours);
        times.baseline.push_back(secondsSince(start));
        if (blanked != 2) {
            state.SkipWithError("the metadata was not blanked");
            return;
        }
    }
    state.counters["ours_ms"] = median(times.ours) * 1000;
    state.counters["plain_ms"] = median(times.baseline) * 1000;
    state.counters["time_vs_plain"] = times.medianTimeRatio();
    state.counters["file_MiB"] = double(QFile(path).size()) / (1 << 20);
    state.counters["peak_added_MiB"] = double(peakAddedKiB) / 1024;
    results() << u"peak memory added by stripping a 1 GiB MP4: %1 MiB"_s.arg(double(peakAddedKiB) / 1024, 0, 'f', 1);
    results() << u"ratio strip 1 GiB MP4 / plain writes (median): %1"_s.arg(times.medianTimeRatio(), 0, 'f', 2);
}
BENCHMARK(BM_StripMp4)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const QString& line : results()) {
        std::printf("%s\n", qPrintable(line));
    }
    benchmark::Shutdown();
    return 0;
}
