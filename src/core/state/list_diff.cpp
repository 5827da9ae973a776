#include "core/state/list_diff.h"

#include <algorithm>
#include <optional>

namespace ravolin {

namespace {

// For each position of values (distinct), whether it belongs to one longest strictly
// increasing subsequence.
std::vector<char> longestIncreasing(std::span<const int> values) {
    const int count = int(values.size());
    // tails[k]: position of the smallest last value of an increasing run of length k + 1.
    std::vector<int> tails;
    std::vector<int> before(values.size(), -1);
    for (int position = 0; position < count; ++position) {
        auto slot = std::lower_bound(tails.begin(), tails.end(), values[position],
                                     [&](int tail, int value) { return values[tail] < value; });
        if (slot != tails.begin()) {
            before[position] = *(slot - 1);
        }
        if (slot == tails.end()) {
            tails.push_back(position);
        } else {
            *slot = position;
        }
    }
    std::vector<char> member(values.size(), 0);
    for (int position = tails.empty() ? -1 : tails.back(); position >= 0; position = before[position]) {
        member[position] = 1;
    }
    return member;
}

// Moves for rows whose new rows (counted among themselves) are ranks: each row outside the
// longest increasing run goes right after the row that precedes it in the new order, taking
// along the rows that follow it both now and in the new order. None when there are too many.
std::optional<std::vector<ListStep>> planMoves(std::span<const int> ranks, int offset) {
    const int count = int(ranks.size());
    const std::vector<char> stays = longestIncreasing(ranks);
    std::vector<char> staysByRank(ranks.size());
    std::vector<int> order(ranks.begin(), ranks.end());
    // position[rank]: where that row is now.
    std::vector<int> position(ranks.size());
    for (int i = 0; i < count; ++i) {
        position[ranks[i]] = i;
        staysByRank[ranks[i]] = stays[i];
    }
    std::vector<ListStep> moves;
    for (int rank = 0; rank < count;) {
        if (staysByRank[rank]) {
            ++rank;
            continue;
        }
        const int from = position[rank];
        int length = 1;
        while (rank + length < count && !staysByRank[rank + length] && position[rank + length] == from + length) {
            ++length;
        }
        const int destination = rank == 0 ? 0 : position[rank - 1] + 1;
        if (destination != from) {
            if (int(moves.size()) == kMaxMoveSteps) {
                return std::nullopt;
            }
            moves.push_back(ListStep{ListStep::Kind::Move, offset + from, length, offset + destination, {}});
            const auto begin = order.begin();
            const int low = std::min(from, destination);
            const int high = std::max(from + length, destination);
            if (destination > from) {
                std::rotate(begin + from, begin + from + length, begin + destination);
            } else {
                std::rotate(begin + destination, begin + from, begin + from + length);
            }
            for (int i = low; i < high; ++i) {
                position[order[i]] = i;
            }
        }
        rank += length;
    }
    return moves;
}

} // namespace

std::vector<ListStep> planListSteps(std::span<const int> oldToNew, int newCount, int offset) {
    std::vector<ListStep> steps;
    const int oldCount = int(oldToNew.size());
    for (int row = oldCount - 1; row >= 0;) {
        if (oldToNew[row] >= 0) {
            --row;
            continue;
        }
        const int last = row;
        while (row >= 0 && oldToNew[row] < 0) {
            --row;
        }
        steps.push_back(ListStep{ListStep::Kind::Remove, offset + row + 1, last - row, 0, {}});
    }

    // The kept rows in their order after the removals, as ranks of their new rows.
    std::vector<char> kept(std::size_t(newCount), 0);
    for (int newRow : oldToNew) {
        if (newRow >= 0) {
            kept[newRow] = 1;
        }
    }
    std::vector<int> rankOfNewRow(std::size_t(newCount), -1);
    int keptCount = 0;
    for (int newRow = 0; newRow < newCount; ++newRow) {
        if (kept[newRow]) {
            rankOfNewRow[newRow] = keptCount++;
        }
    }
    std::vector<int> ranks;
    ranks.reserve(std::size_t(keptCount));
    for (int newRow : oldToNew) {
        if (newRow >= 0) {
            ranks.push_back(rankOfNewRow[newRow]);
        }
    }
    if (!std::is_sorted(ranks.begin(), ranks.end())) {
        std::optional<std::vector<ListStep>> moves = planMoves(ranks, offset);
        if (!moves) {
            std::vector<int> order(ranks.size());
            for (int i = 0; i < keptCount; ++i) {
                order[ranks[i]] = i;
            }
            steps.push_back(ListStep{ListStep::Kind::Reorder, offset, keptCount, 0, std::move(order)});
        } else {
            steps.insert(steps.end(), std::make_move_iterator(moves->begin()), std::make_move_iterator(moves->end()));
        }
    }

    for (int newRow = 0; newRow < newCount;) {
        if (kept[newRow]) {
            ++newRow;
            continue;
        }
        const int first = newRow;
        while (newRow < newCount && !kept[newRow]) {
            ++newRow;
        }
        steps.push_back(ListStep{ListStep::Kind::Insert, offset + first, newRow - first, 0, {}});
    }
    return steps;
}

std::vector<RowRun> rowRuns(std::vector<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<RowRun> runs;
    for (int row : rows) {
        if (!runs.empty() && runs.back().first + runs.back().count == row) {
            ++runs.back().count;
        } else {
            runs.push_back(RowRun{row, 1});
        }
    }
    return runs;
}

} // namespace ravolin
