#pragma once

#include "core/state/list_diff.h"

#include <QAbstractListModel>
#include <QHash>
#include <vector>

namespace ravolin {

// The signalling half of KeyedListModel (keyed_list_model.h); Q_OBJECT cannot be on a template.
class KeyedListModelBase : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        // The item itself, as a QVariant (delegates that know the model call itemAt instead).
        ItemRole = Qt::UserRole,
        KeyRole,
    };

    using QAbstractListModel::QAbstractListModel;

    QHash<int, QByteArray> roleNames() const override;

protected:
    // Signals step around changeRows(step).
    void applyStep(const ListStep& step);
    void signalChanged(RowRun run);
    void signalChanged(const std::vector<RowRun>& runs);

    // Brings the rows shown from before step to after it.
    virtual void changeRows(const ListStep& step) = 0;

private:
    void reorder(const ListStep& step);
};

} // namespace ravolin
