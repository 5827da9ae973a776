#pragma once

#include <QAccessible>
#include <QHash>
#include <QString>

namespace ravolin {

class MessageListView;

// What a screen reader finds in the painted message list: one list item per bubble or
// system line in sight, named by what it says and when, and under an own bubble its
// status mark, named by the status ("Sending", "Not sent", "Read", "Sent"). The items are
// made when first asked for and live as long as the list.
class MessageListAccessibles final {
public:
    explicit MessageListAccessibles(MessageListView* list);
    ~MessageListAccessibles();
    MessageListAccessibles(const MessageListAccessibles&) = delete;
    MessageListAccessibles& operator=(const MessageListAccessibles&) = delete;

    // Puts the list's own accessible in place of Qt's plain scroll area; once per process.
    static void install();

    // The item of the row of key, or of its status mark.
    QAccessibleInterface* row(const QString& key);
    QAccessibleInterface* statusMark(const QString& key);

private:
    QAccessibleInterface* made(QHash<QString, QAccessible::Id>& made, const QString& key, bool mark);

    MessageListView* m_list;
    QHash<QString, QAccessible::Id> m_rows;
    QHash<QString, QAccessible::Id> m_marks;
};

} // namespace ravolin
