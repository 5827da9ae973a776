#pragma once

#include "core/db/sql_value.h"

#include <QList>
#include <QString>

namespace ravolin {

// One statement with its parameters.
struct SqlStep {
    QString sql;
    QList<SqlValue> values;
};

// "UPDATE table SET a = ?, b = NULL, ... WHERE where": one entry per column in order, a
// NULL written into the text rather than bound; whereValues are bound after the
// column values. Fails with StateError for an empty column list.
SqlStep updateStatement(QLatin1StringView table, const SqlColumns& columns, QLatin1StringView where,
                        const QList<SqlValue>& whereValues);

// "INSERT INTO table (a, b, ...) VALUES (?, ?, ...)", without a conflict clause.
SqlStep insertStatement(QLatin1StringView table, const SqlColumns& columns);

} // namespace ravolin
