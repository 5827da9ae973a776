/*
 * Builds the SQL text of inserts and updates from a table name and an ordered column list. Two
 * functions return the text with its values, ready to bind in list order; the other two return the
 * text alone. Table, column and where texts are joined in as they stand.
 */
#include "core/db/sql_forms.h"

#include "core/util/error.h"

namespace ravolin {

using namespace Qt::StringLiterals;

SqlStep updateStatement(QLatin1StringView table, const SqlColumns& columns, QLatin1StringView where,
                        const QList<SqlValue>& whereValues) {
    if (columns.isEmpty()) {
        throw StateError(u"update without values"_s);
    }
    SqlStep step;
    step.sql = "UPDATE "_L1 + table + " SET "_L1;
    bool first = true;
    for (const auto& [column, value] : columns.entries()) {
        if (!first) {
            step.sql += ", "_L1;
        }
        first = false;
        step.sql += column;
        // A NULL takes no parameter, so the text depends on which values are NULL: a = 1, b = NULL
        // and the where clause id = ? with 7 give "SET a = ?, b = NULL WHERE id = ?" and the
        // values 1, 7.
        if (value.isNull()) {
            step.sql += " = NULL"_L1;
        } else {
            step.sql += " = ?"_L1;
            step.values << value;
        }
    }
    step.sql += " WHERE "_L1 + where;
    step.values << whereValues;
    return step;
}

SqlStep insertStatement(QLatin1StringView table, const SqlColumns& columns) {
    SqlStep step{insertSql(table, columns), {}};
    step.values.reserve(qsizetype(columns.entries().size()));
    for (const auto& [column, value] : columns.entries()) {
        step.values << value;
    }
    return step;
}

QString updateIfChangedSql(QLatin1StringView table, const SqlColumns& columns, QLatin1StringView where) {
    if (columns.isEmpty()) {
        throw StateError(u"update without values"_s);
    }
    QStringList assignments;
    QStringList differences;
    int parameter = 0;
    for (const auto& [column, value] : columns.entries()) {
        // The numbered mark stands in both lists, so one bound value serves the assignment and the
        // comparison; with two columns, a bare ? in the where clause becomes ?3.
        const QString mark = u"?"_s + QString::number(++parameter);
        assignments << column + " = "_L1 + mark;
        // IS NOT gives a plain true or false for NULLs too, where <> would yield NULL and miss a
        // change from or to NULL.
        differences << column + " IS NOT "_L1 + mark;
    }
    // The where clause's own parameters come after the columns' (SQLite numbers a bare ?
    // one past the highest so far).
    return "UPDATE "_L1 + table + " SET "_L1 + assignments.join(", "_L1) + " WHERE ("_L1 + where + ") AND ("_L1 +
           differences.join(" OR "_L1) + u')';
}

QString insertSql(QLatin1StringView table, const SqlColumns& columns) {
    QStringList names;
    QStringList marks;
    for (const auto& [column, value] : columns.entries()) {
        names << column;
        marks << u"?"_s;
    }
    return "INSERT INTO "_L1 + table + " ("_L1 + names.join(", "_L1) + ") VALUES ("_L1 + marks.join(", "_L1) + u')';
}

} // namespace ravolin
