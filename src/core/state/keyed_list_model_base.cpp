/*
 * Turns each ListStep into the calls and signals Qt's views need, with the subclass's changeRows
 * altering the rows between the opening and closing one. Removals, insertions and moves use Qt's
 * begin/end pairs, while a reorder is a layout change that remaps persistent indexes itself.
 */
#include "core/state/keyed_list_model_base.h"

#include "core/util/error.h"

namespace ravolin {

QHash<int, QByteArray> KeyedListModelBase::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(ItemRole, QByteArrayLiteral("item"));
    names.insert(KeyRole, QByteArrayLiteral("key"));
    return names;
}

void KeyedListModelBase::applyStep(const ListStep& step) {
    // Qt takes an inclusive last row: first 2 with count 3 gives 4.
    const int last = step.first + step.count - 1;
    switch (step.kind) {
    case ListStep::Kind::Remove:
        beginRemoveRows({}, step.first, last);
        changeRows(step);
        endRemoveRows();
        break;
    case ListStep::Kind::Insert:
        beginInsertRows({}, step.first, last);
        changeRows(step);
        endInsertRows();
        break;
    case ListStep::Kind::Move:
        // Qt refuses a destination from first to last + 1; throwing here leaves the rows untouched
        // and no move open.
        if (!beginMoveRows({}, step.first, last, {}, step.destination)) {
            throw StateError(QStringLiteral("KeyedListModel: a move onto itself"));
        }
        changeRows(step);
        endMoveRows();
        break;
    case ListStep::Kind::Reorder:
        reorder(step);
        break;
    }
}

void KeyedListModelBase::reorder(const ListStep& step) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Views keep their current row and selection through the persistent indexes.
    std::vector<int> newRowOf(step.order.size());
    // Inverts order: {2, 0, 1} gives newRowOf {1, 2, 0}.
    for (int row = 0; row < int(step.order.size()); ++row) {
        newRowOf[std::size_t(step.order[std::size_t(row)])] = row;
    }
    // Read after layoutAboutToBeChanged, since listeners may create persistent indexes in answer
    // to it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const int row = index.row();
        const bool reordered = row >= step.first && row < step.first + step.count;
        after.push_back(reordered ? this->index(step.first + newRowOf[std::size_t(row - step.first)], index.column())
                                  : index);
    }
    changeRows(step);
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void KeyedListModelBase::signalChanged(RowRun run) {
    // Without a role list, views take every role as changed.
    emit dataChanged(index(run.first), index(run.first + run.count - 1));
}

void KeyedListModelBase::signalChanged(const std::vector<RowRun>& runs) {
    for (const RowRun& run : runs) {
        signalChanged(run);
    }
}

} // namespace ravolin
