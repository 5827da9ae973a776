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

// The texts alone, with a parameter for every column, NULLs too: rows of the same
// columns share one text, prepared once, and bind their values in the columns' order
// (an update's where values after them).
QString insertSql(QLatin1StringView table, const SqlColumns& columns);
// An update that leaves alone a row whose columns already hold the values (written
// again, they would only cost a page write each).
QString updateIfChangedSql(QLatin1StringView table, const SqlColumns& columns, QLatin1StringView where);

} // namespace ravolin
