#include "support/process_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <algorithm>
#include <cstdio>

namespace ravolin::bench {

namespace {
QHash<QString, QList<double>>& samples() {
    static QHash<QString, QList<double>> byLabel;
    return byLabel;
}
} // namespace

void timeProcess(benchmark::State& state, const QString& program, const QString& label) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("RAVOLIN_EXIT_ON_FIRST_FRAME"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        process.start(program, {});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("the program did not show its first frame");
            return;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        samples()[label].append(seconds);
    }
}

double medianOf(const QString& label) {
    QList<double> values = samples().value(label);
    if (values.isEmpty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int runWithRatios(int argc, char** argv, const QList<QPair<QString, QString>>& ratios) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto& [subject, baseline] : ratios) {
        const double base = medianOf(baseline);
        if (base > 0) {
            std::printf("ratio %s/%s (median): %.2f\n", qPrintable(subject), qPrintable(baseline), medianOf(subject) / base);
        }
    }
    benchmark::Shutdown();
    return 0;
}

} // namespace ravolin::bench
