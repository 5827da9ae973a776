// The keyed list model beside a hand-written QAbstractListModel doing the same work on a
// 10,000-row list: one row changed at a time, and one row moved to the top at a time. Each
// run is 10,000 successive updates; the medians of the repetitions (in CPU time of the
// thread) are compared when the program ends, after everything else it prints.
#include "core/state/keyed_list_model.h"

#include "support/thread_run_times.h"

#include <QAbstractListModel>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace ravolin;
using ravolin::bench::ThreadRunTimes;

namespace {

// Rows in the list.
constexpr int kRows = 10000;
// Updates in one run.
constexpr int kUpdates = 10000;
// Runs per repetition, and repetitions (the medians are compared), of each benchmark.
constexpr int kChangeRuns = 20;
constexpr int kMoveRuns = 2;
constexpr int kRepetitions = 9;

struct Row {
    QString id;
    quint64 revision = 0;
    QString text;
};

std::vector<Row> makeRows() {
    std::vector<Row> rows;
    rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        rows.push_back(Row{QStringLiteral("row-%1").arg(i), 0, QStringLiteral("Message number %1").arg(i)});
    }
    return rows;
}

// The rows updated, spread over the list; never row 0, which cannot move to the top.
int updatedRow(int update) {
    return 1 + int((qint64(update) * 7919) % (kRows - 1));
}

// Baseline: the vector and the signals written by hand, knowing the row.
class HandWrittenModel : public QAbstractListModel {
public:
    explicit HandWrittenModel(std::vector<Row> rows) : m_rows(std::move(rows)) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(m_rows[std::size_t(index.row())].text) : QVariant();
    }

    const Row& row(int row) const { return m_rows[std::size_t(row)]; }

    void replace(int row, Row item) {
        m_rows[std::size_t(row)] = std::move(item);
        emit dataChanged(index(row), index(row));
    }

    void moveToTop(int row) {
        beginMoveRows({}, row, row, {}, 0);
        Row item = std::move(m_rows[std::size_t(row)]);
        std::move_backward(m_rows.begin(), m_rows.begin() + row, m_rows.begin() + row + 1);
        m_rows.front() = std::move(item);
        endMoveRows();
    }

private:
    std::vector<Row> m_rows;
};

// What a view would hear: both models get the same listeners.
struct Listener {
    explicit Listener(QAbstractItemModel& model) {
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++changes; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { ++moves; });
    }
    int changes = 0;
    int moves = 0;
};

Row bumped(const Row& row) {
    Row next = row;
    ++next.revision;
    return next;
}

// The ratios are printed when the program ends, after everything else it prints.
ThreadRunTimes g_runTimes({{"BM_RowChangeKeyedList", "BM_RowChangeHandWritten"}, {"BM_MoveToTopKeyedList", "BM_MoveToTopHandWritten"}});

// kUpdates updates of the hand-written model per run: update(model, row).
template <typename Update>
void runHandWritten(benchmark::State& state, const char* name, Update update) {
    HandWrittenModel model(makeRows());
    Listener listener(model);
    g_runTimes.time(state, name, [&] {
        for (int step = 0; step < kUpdates; ++step) {
            update(model, updatedRow(step));
        }
    });
    benchmark::DoNotOptimize(listener.changes + listener.moves);
}

// kUpdates edits of a keyed list per run, each shown by the model: edit(list, row).
template <typename Edit>
void runKeyedList(benchmark::State& state, const char* name, Edit edit, int Listener::*heard) {
    KeyedList<Row> list(makeRows());
    KeyedListModel<Row> model;
    model.setList(list);
    Listener listener(model);
    g_runTimes.time(state, name, [&] {
        for (int step = 0; step < kUpdates; ++step) {
            edit(list, updatedRow(step));
            model.setList(list);
        }
    });
    if (listener.*heard != kUpdates * int(state.iterations())) {
        state.SkipWithError("the model did not signal every update");
    }
}

void BM_RowChangeHandWritten(benchmark::State& state) {
    runHandWritten(state, "BM_RowChangeHandWritten",
                   [](HandWrittenModel& model, int row) { model.replace(row, bumped(model.row(row))); });
}
BENCHMARK(BM_RowChangeHandWritten)->Iterations(kChangeRuns)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

void BM_RowChangeKeyedList(benchmark::State& state) {
    runKeyedList(
        state, "BM_RowChangeKeyedList", [](KeyedList<Row>& list, int row) { list.replace(row, bumped(list.at(row))); },
        &Listener::changes);
}
BENCHMARK(BM_RowChangeKeyedList)->Iterations(kChangeRuns)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

void BM_MoveToTopHandWritten(benchmark::State& state) {
    runHandWritten(state, "BM_MoveToTopHandWritten", [](HandWrittenModel& model, int row) { model.moveToTop(row); });
}
BENCHMARK(BM_MoveToTopHandWritten)->Iterations(kMoveRuns)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

void BM_MoveToTopKeyedList(benchmark::State& state) {
    runKeyedList(
        state, "BM_MoveToTopKeyedList", [](KeyedList<Row>& list, int row) { list.move(row, 0); }, &Listener::moves);
}
BENCHMARK(BM_MoveToTopKeyedList)->Iterations(kMoveRuns)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

} // namespace
