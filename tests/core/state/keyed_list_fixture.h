#pragma once

#include "core/state/keyed_list.h"

#include <QStringList>
#include <string>
#include <vector>

namespace ravolin::test {

// A row of the keyed list tests: key id, a revision bumped on change, a text to show.
struct Message {
    QString id;
    int revision = 0;
    QString text;
};

using Messages = KeyedList<Message>;

inline Message message(const QString& id, int revision = 0) {
    return Message{id, revision, id + QStringLiteral("/") + QString::number(revision)};
}

// "a b:1 c" -> messages a, b (revision 1), c.
inline std::vector<Message> messages(const QString& description) {
    std::vector<Message> items;
    for (const QString& token : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = token.split(QLatin1Char(':'));
        items.push_back(message(parts[0], parts.size() > 1 ? parts[1].toInt() : 0));
    }
    return items;
}

// The other way round: messages a, b (revision 1), c -> "a b:1 c".
inline std::string describe(const std::vector<Message>& items) {
    QStringList parts;
    for (const Message& item : items) {
        parts << (item.revision == 0 ? item.id : item.id + QStringLiteral(":") + QString::number(item.revision));
    }
    return parts.join(QLatin1Char(' ')).toStdString();
}

inline std::string describe(const Messages& list) {
    return describe(list.items());
}

} // namespace ravolin::test
