#pragma once

#include "core/state/async_value.h"
#include "core/state/keyed_list.h"
#include "core/state/keyed_list_model_base.h"
#include "core/state/provider_container.h"

#include <QHash>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace ravolin {

// A list model showing KeyedList values. Each new list is compared with the one shown, and
// only the difference is signalled: removals, moves (of rows outside the longest run that
// kept its order), insertions, then dataChanged for the rows whose item the traits call
// changed, neighbouring rows in one signal each. A list made from the one shown by one edit
// (or by replacements only) is signalled from the edit itself, without comparing.
//
//   auto* model = new KeyedListModel<Room>(roomText, view);
//   model->follow(container, roomListProvider);   // a provider of KeyedList<Room> or AsyncValue of it
//   view->setModel(model);
//
// A delegate reads model->itemAt(index.row()), or index.data(KeyedListModelBase::ItemRole).
template <typename T, typename Traits = KeyedItemTraits<T>>
class KeyedListModel : public KeyedListModelBase {
public:
    using List = KeyedList<T, Traits>;
    using Key = typename List::Key;
    // Data of the roles other than ItemRole and KeyRole (DisplayRole for a plain view, say).
    using RoleData = std::function<QVariant(const T& item, int role)>;

    explicit KeyedListModel(QObject* parent = nullptr) : KeyedListModelBase(parent) {}
    explicit KeyedListModel(RoleData roleData, QObject* parent = nullptr)
        : KeyedListModelBase(parent), m_roleData(std::move(roleData)) {}

    void setList(const List& next) {
        if (m_applying) {
            // A listener of this model's signals changed the list: it is shown once the
            // signals of the current change are out.
            m_pending = next;
            return;
        }
        m_applying = true;
        try {
            apply(next);
            while (m_pending) {
                const List pending = *std::exchange(m_pending, std::nullopt);
                apply(pending);
            }
        } catch (...) {
            m_applying = false;
            m_pending.reset();
            throw;
        }
        m_applying = false;
    }

    // Shows the lists of provider as they come, until stopFollowing() or the model's end.
    // Data of an asynchronous provider is shown when it comes; while it reloads or after a
    // failure the rows stay as they were.
    template <typename P>
    void follow(ProviderContainer& container, const P& provider) {
        m_feed = container.listen(provider, [this](const auto&, const auto& next) { show(next); }, true);
    }
    void stopFollowing() { m_feed.close(); }

    const List& list() const { return m_shown; }
    const T& itemAt(int row) const { return m_between ? m_between->at(row) : m_shown.at(row); }
    // The row of key, or -1.
    int rowOf(const Key& key) const { return int(m_between ? m_between->indexOf(key) : m_shown.indexOf(key)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid()) {
            return 0;
        }
        return int(m_between ? m_between->size() : m_shown.size());
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override {
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const T& item = itemAt(index.row());
        if (role == ItemRole) {
            return QVariant::fromValue(item);
        }
        if (role == KeyRole) {
            return QVariant::fromValue(Key(Traits::key(item)));
        }
        return m_roleData ? m_roleData(item, role) : QVariant();
    }

private:
    using Rows = detail::KeyedRows<T, Traits>;
    using Edit = typename List::Edit;

    // Beyond this many replacements in one go, comparing the rows costs about the same.
    static constexpr qsizetype kMaxReplayedEdits = 256;

    void show(const List& list) { setList(list); }
    void show(const AsyncValue<List>& value) {
        if (const List* list = value.valueOrNull()) {
            setList(*list);
        }
    }

    static bool sameKey(const T& a, const T& b) { return Traits::key(a) == Traits::key(b); }

    void apply(const List& next) {
        if (next.isSameState(m_shown) || applyEdits(next)) {
            return;
        }
        applyDiff(next);
    }

    bool applyEdits(const List& next) {
        const Edit* last = nullptr;
        int edits = 0;
        bool structural = false;
        const bool related = next.forEachEditSince(m_shown, kMaxReplayedEdits, [&](const Edit& edit) {
            last = &edit;
            ++edits;
            structural = structural || edit.kind != Edit::Kind::Replace;
        });
        if (!related || (structural && edits > 1)) {
            return false;
        }
        if (structural) {
            m_target = &next;
            applyStep(stepOf(*last));
            m_target = nullptr;
            return true;
        }
        if (edits == 1) {
            // A recorded replacement always changed its row.
            const int row = int(last->row);
            m_shown = next;
            signalChanged(RowRun{row, 1});
            return true;
        }
        // Rows kept their places: compare each one touched, as it was before its first
        // replacement, with what it is now.
        std::vector<std::tuple<qsizetype, int, const T*>> before;
        next.forEachEditSince(m_shown, kMaxReplayedEdits, [&](const Edit& edit) {
            before.emplace_back(edit.row, int(before.size()), &*edit.previous);
        });
        std::sort(before.begin(), before.end());
        std::vector<int> changed;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const auto [row, order, item] = before[i];
            if ((i == 0 || std::get<0>(before[i - 1]) != row) && !Traits::same(*item, next.at(row))) {
                changed.push_back(int(row));
            }
        }
        m_shown = next;
        signalChanged(rowRuns(std::move(changed)));
        return true;
    }

    static ListStep stepOf(const Edit& edit) {
        switch (edit.kind) {
        case Edit::Kind::Insert:
            return ListStep{ListStep::Kind::Insert, int(edit.row), int(edit.count), 0, {}};
        case Edit::Kind::Remove:
            return ListStep{ListStep::Kind::Remove, int(edit.row), int(edit.count), 0, {}};
        default:
            return ListStep{ListStep::Kind::Move, int(edit.row), 1, int(edit.to > edit.row ? edit.to + 1 : edit.to), {}};
        }
    }

    void applyDiff(const List& next) {
        const std::vector<T>& before = m_shown.items();
        const std::vector<T>& after = next.items();
        const int oldCount = int(before.size());
        const int newCount = int(after.size());
        int prefix = 0;
        while (prefix < oldCount && prefix < newCount && sameKey(before[prefix], after[prefix])) {
            ++prefix;
        }
        int suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               sameKey(before[oldCount - 1 - suffix], after[newCount - 1 - suffix])) {
            ++suffix;
        }
        std::vector<int> changed;
        for (int row = 0; row < prefix; ++row) {
            if (!Traits::same(before[row], after[row])) {
                changed.push_back(row);
            }
        }
        for (int i = 1; i <= suffix; ++i) {
            if (!Traits::same(before[oldCount - i], after[newCount - i])) {
                changed.push_back(newCount - i);
            }
        }

        const int oldWindow = oldCount - prefix - suffix;
        const int newWindow = newCount - prefix - suffix;
        std::vector<ListStep> steps;
        if (oldWindow == 0 && newWindow > 0) {
            steps.push_back(ListStep{ListStep::Kind::Insert, prefix, newWindow, 0, {}});
        } else if (newWindow == 0 && oldWindow > 0) {
            steps.push_back(ListStep{ListStep::Kind::Remove, prefix, oldWindow, 0, {}});
        } else if (oldWindow > 0) {
            std::vector<int> oldToNew(std::size_t(oldWindow), -1);
            if (!matchOneMove(before, after, prefix, oldWindow, newWindow, oldToNew, steps)) {
                matchByKey(before, after, prefix, newWindow, oldToNew);
                steps = planListSteps(oldToNew, newWindow, prefix);
            }
            for (int row = 0; row < oldWindow; ++row) {
                const int newRow = oldToNew[row];
                if (newRow >= 0 && !Traits::same(before[prefix + row], after[prefix + newRow])) {
                    changed.push_back(prefix + newRow);
                }
            }
        }
        const std::vector<RowRun> changedRuns = rowRuns(std::move(changed));

        // Between several steps, or between a step and the changes, the rows are in no
        // list: keep them apart while signalling.
        if (steps.size() > 1 || (steps.size() == 1 && !changedRuns.empty())) {
            m_between = std::make_unique<Rows>(before);
        }
        m_target = &next;
        for (const ListStep& step : steps) {
            applyStep(step);
        }
        m_between.reset();
        m_target = nullptr;
        m_shown = next;
        signalChanged(changedRuns);
    }

    // The window's last row moved to its top, or its top row to its end (a list re-sorted
    // by activity, mostly): found by comparing keys alone.
    static bool matchOneMove(const std::vector<T>& before, const std::vector<T>& after, int offset, int oldWindow,
                             int newWindow, std::vector<int>& oldToNew, std::vector<ListStep>& steps) {
        if (oldWindow != newWindow || oldWindow < 2) {
            return false;
        }
        const int last = oldWindow - 1;
        const auto keysMatch = [&](int oldFirst, int newFirst) {
            for (int i = 0; i < last; ++i) {
                if (!sameKey(before[offset + oldFirst + i], after[offset + newFirst + i])) {
                    return false;
                }
            }
            return true;
        };
        if (sameKey(after[offset], before[offset + last]) && keysMatch(0, 1)) {
            for (int row = 0; row < last; ++row) {
                oldToNew[row] = row + 1;
            }
            oldToNew[last] = 0;
            steps.push_back(ListStep{ListStep::Kind::Move, offset + last, 1, offset, {}});
            return true;
        }
        if (sameKey(before[offset], after[offset + last]) && keysMatch(1, 0)) {
            for (int row = 1; row <= last; ++row) {
                oldToNew[row] = row - 1;
            }
            oldToNew[0] = last;
            steps.push_back(ListStep{ListStep::Kind::Move, offset, 1, offset + oldWindow, {}});
            return true;
        }
        return false;
    }

    static void matchByKey(const std::vector<T>& before, const std::vector<T>& after, int offset, int newWindow,
                           std::vector<int>& oldToNew) {
        QHash<Key, int> oldRows;
        oldRows.reserve(qsizetype(oldToNew.size()));
        for (int row = 0; row < int(oldToNew.size()); ++row) {
            oldRows.insert(Traits::key(before[offset + row]), row);
        }
        for (int row = 0; row < newWindow; ++row) {
            const auto found = oldRows.constFind(Traits::key(after[offset + row]));
            if (found != oldRows.cend()) {
                oldToNew[*found] = row;
            }
        }
    }

    void changeRows(const ListStep& step) override {
        if (!m_between) {
            m_shown = *m_target;
            return;
        }
        switch (step.kind) {
        case ListStep::Kind::Remove:
            m_between->remove(step.first, step.count);
            break;
        case ListStep::Kind::Move:
            m_between->moveRun(step.first, step.count, step.destination);
            break;
        case ListStep::Kind::Reorder:
            m_between->reorder(step.first, step.order);
            break;
        case ListStep::Kind::Insert: {
            const auto first = m_target->items().begin() + step.first;
            m_between->insert(step.first, std::vector<T>(first, first + step.count));
            break;
        }
        }
    }

    List m_shown;
    // While several steps are signalled: the rows between two of them.
    std::unique_ptr<Rows> m_between;
    // While steps are signalled: the list they lead to.
    const List* m_target = nullptr;
    RoleData m_roleData;
    bool m_applying = false;
    // A list given while another one was being signalled.
    std::optional<List> m_pending;
    // Last, so that it ends first.
    Subscription m_feed;
};

} // namespace ravolin
