#pragma once

#include <span>
#include <vector>

namespace ravolin {

// One change of a list model's rows, in the row numbers of the moment it is made.
struct ListStep {
    enum class Kind { Remove, Move, Reorder, Insert };

    Kind kind = Kind::Insert;
    // The first row removed, moved, reordered or inserted. Inserted rows come from the same
    // rows of the new list.
    int first = 0;
    int count = 0;
    // Move: the row before which the run goes, counted before the move (as
    // QAbstractItemModel::beginMoveRows takes it).
    int destination = 0;
    // Reorder: row first + i takes the row that was at first + order[i].
    std::vector<int> order;
};

struct RowRun {
    int first = 0;
    int count = 0;
};

// More separate moves than this are signalled as one layout change: each move costs the
// view (and the rows) a pass over the list.
constexpr int kMaxMoveSteps = 32;

// The steps for rows [offset, offset + oldToNew.size()) of a model to become rows
// [offset, offset + newCount) of the new list, where oldToNew[i] is the new row (counted
// from offset) of old row i, or -1 for a removed row: removals (bottom up), then moves of
// the kept rows, then insertions (top down), each run of neighbouring rows in one step.
// Only rows outside a longest increasing run of the kept rows move.
std::vector<ListStep> planListSteps(std::span<const int> oldToNew, int newCount, int offset);

// rows (any order, repeats allowed) as sorted runs of neighbouring rows.
std::vector<RowRun> rowRuns(std::vector<int> rows);

} // namespace ravolin
