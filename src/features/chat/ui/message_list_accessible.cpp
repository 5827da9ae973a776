/*
 * Presents the message list to assistive technology as a tree: the list, its rows in sight, and
 * under a row its status mark. Rows and marks are not widgets, so each is a small interface that
 * holds just the list and a message key and asks the list anew for text and position on every
 * call. MessageListAccessibles creates these on first request and keeps their ids by key, so the
 * same key leads to the same interface. The list's own interface comes from a factory, which
 * install must register before Qt can use it.
 */
#include "features/chat/ui/message_list_accessible.h"

#include "features/chat/ui/message_list_view.h"

#include <QAccessibleWidget>
#include <QPointer>

namespace ravolin {

namespace {

// The rect of a part of the list's viewport on the screen.
QRect onScreen(const MessageListView* list, const QRectF& part) {
    // The part is in viewport coordinates, so it is mapped through the viewport and not the list
    // widget, whose origin can differ by the frame.
    return QRect(list->viewport()->mapToGlobal(part.topLeft().toPoint()), part.size().toSize());
}

// A row in sight, or the status mark of an own bubble, found again by its key each time.
class MessageRowAccessible final : public QAccessibleInterface {
public:
    MessageRowAccessible(MessageListView* list, QString key, bool mark) : m_list(list), m_key(std::move(key)), m_mark(mark) {}

    // The interface can outlive what it stands for: it turns invalid when the list is destroyed or
    // no longer has a text for the key, and valid again if the text returns.
    bool isValid() const override {
        return m_list && (m_mark ? m_list->statusLabelOf(m_key).has_value() : m_list->spokenTextOf(m_key).has_value());
    }
    // There is no QObject behind a row or mark, so Qt cannot clean up the interface along with
    // one; MessageListAccessibles deletes it instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }

    QAccessibleInterface* parent() const override {
        if (!m_list) {
            return nullptr;
        }
        // A mark's parent is the row with the same key, and a row's parent is the list's
        // interface, which mirrors what the child methods return.
        return m_mark ? m_list->accessibles().row(m_key) : QAccessible::queryAccessibleInterface(m_list.data());
    }
    QAccessibleInterface* child(int index) const override {
        return !m_mark && index == 0 && hasMark() ? m_list->accessibles().statusMark(m_key) : nullptr;
    }
    int childCount() const override { return !m_mark && hasMark() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // The null check matters: child(0) is null for a row without a mark, and a null argument
        // would otherwise match it and yield 0.
        return child && child == this->child(0) ? 0 : -1;
    }
    // The mark is the only possible hit below a row; null means that the point belongs to no
    // child.
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* mark = child(0);
        return mark && mark->rect().contains(x, y) ? mark : nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        // Only the name is provided; descriptions, values and other kinds of text come back empty.
        if (kind != QAccessible::Name || !m_list) {
            return {};
        }
        return (m_mark ? m_list->statusLabelOf(m_key) : m_list->spokenTextOf(m_key)).value_or(QString());
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!m_list) {
            return {};
        }
        const std::optional<QRectF> part = m_mark ? m_list->statusIconRect(m_key) : m_list->itemRect(m_key);
        // An item the list has no rect for gets an empty rect.
        return part ? onScreen(m_list, *part) : QRect();
    }
    QAccessible::Role role() const override { return m_mark ? QAccessible::Graphic : QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        return state;
    }

private:
    bool hasMark() const { return m_list && m_list->statusLabelOf(m_key).has_value(); }

    QPointer<MessageListView> m_list;
    QString m_key;
    bool m_mark;
};

// The list itself: its children are the rows in sight, oldest first.
class MessageListAccessible final : public QAccessibleWidget {
public:
    explicit MessageListAccessible(MessageListView* list) : QAccessibleWidget(list, QAccessible::List) {}

    int childCount() const override { return int(list()->spokenKeys().size()); }
    // The keys are fetched anew on each call, so an index holds only until the rows in sight
    // change; one out of range gives null.
    QAccessibleInterface* child(int index) const override {
        const QStringList keys = list()->spokenKeys();
        return index >= 0 && index < keys.size() ? list()->accessibles().row(keys[index]) : nullptr;
    }
    // Comparing pointers works because row returns the same interface for the same key. Rows not
    // asked for before are created along the way, and a status mark is not found, as it is a child
    // of its row.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const QStringList keys = list()->spokenKeys();
        for (int i = 0; i < keys.size(); ++i) {
            if (list()->accessibles().row(keys[i]) == child) {
                return i;
            }
        }
        return -1;
    }

private:
    MessageListView* list() const { return static_cast<MessageListView*>(widget()); }
};

QAccessibleInterface* accessibleMessageList(const QString& className, QObject* object) {
    // Qt asks with the name of each class up the object's inheritance chain, so subclasses of the
    // list are matched too. The name must include the namespace, and the match is what makes the
    // static_cast valid. Returning null lets Qt go on looking.
    if (className == QLatin1StringView("ravolin::MessageListView") && object && object->isWidgetType()) {
        return new MessageListAccessible(static_cast<MessageListView*>(object));
    }
    return nullptr;
}

} // namespace

MessageListAccessibles::MessageListAccessibles(MessageListView* list) : m_list(list) {}

// The registered interfaces stay in Qt's cache until they are deleted by id, so both tables are
// emptied here.
MessageListAccessibles::~MessageListAccessibles() {
    for (const QAccessible::Id id : m_rows) {
        QAccessible::deleteAccessibleInterface(id);
    }
    for (const QAccessible::Id id : m_marks) {
        QAccessible::deleteAccessibleInterface(id);
    }
}

void MessageListAccessibles::install() {
    // The static's initializer runs once per process, so every list may call install and the
    // factory is still registered a single time.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleMessageList);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* MessageListAccessibles::row(const QString& key) {
    return made(m_rows, key, false);
}

QAccessibleInterface* MessageListAccessibles::statusMark(const QString& key) {
    return made(m_marks, key, true);
}

// Looks the key up in the given table and creates the interface on a miss. Rows and marks need
// separate tables because a row and its mark share one key. Entries stay when a row scrolls out of
// sight, so it gets its old interface back on return.
QAccessibleInterface* MessageListAccessibles::made(QHash<QString, QAccessible::Id>& made, const QString& key, bool mark) {
    const auto found = made.constFind(key);
    if (found != made.cend()) {
        return QAccessible::accessibleInterface(*found);
    }
    QAccessibleInterface* item = new MessageRowAccessible(m_list, key, mark);
    // Registering hands the interface to Qt's cache, which owns it from then on; only the id is
    // kept here.
    made.insert(key, QAccessible::registerAccessibleInterface(item));
    return item;
}

} // namespace ravolin
