#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <benchmark/benchmark.h>

namespace ravolin::bench {

// Times whole runs of program (offscreen, RAVOLIN_EXIT_ON_FIRST_FRAME set) as manual
// time and keeps the median under label for the ratios.
void timeProcess(benchmark::State& state, const QString& program, const QString& label);

// Median seconds recorded under label by this run.
double medianOf(const QString& label);

// Runs the benchmarks, then prints "ratio <a>/<b>: x" for each pair of labels.
int runWithRatios(int argc, char** argv, const QList<QPair<QString, QString>>& ratios);

} // namespace ravolin::bench
