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
    SqlStep step;
    QStringList names;
    QStringList marks;
    for (const auto& [column, value] : columns.entries()) {
        names << column;
        marks << u"?"_s;
        step.values << value;
    }
    step.sql = "INSERT INTO "_L1 + table + " ("_L1 + names.join(", "_L1) + ") VALUES ("_L1 + marks.join(", "_L1) + u')';
    return step;
}

} // namespace ravolin
