/*
 * Keeps a process-wide table from widgets to the scope objects they carry, shared by all functions
 * here. It holds bare pointers and owns nothing, so hosts and scopes must be unregistered as they
 * go.
 */
#include "core/util/widget_scope.h"

#include <QHash>

namespace ravolin {

namespace {

// Hosts and their scopes; few entries, looked up on every paint, UI thread only.
QHash<const QWidget*, QList<QObject*>>& registry() {
    static QHash<const QWidget*, QList<QObject*>> scopes;
    return scopes;
}

} // namespace

void registerWidgetScope(QWidget* host, QObject* scope) {
    // The newest scope goes first, so it wins over an older one of the same type.
    registry()[host].prepend(scope);
}

void unregisterWidgetScope(QObject* scope) {
    for (auto entry = registry().begin(); entry != registry().end();) {
        entry->removeAll(scope);
        entry = entry->isEmpty() ? registry().erase(entry) : std::next(entry);
    }
}

void inheritWidgetScopes(QWidget* host, const QWidget* anchor) {
    QList<QObject*> seen;
    for (const QWidget* current = anchor; current; current = current->parentWidget()) {
        if (const QList<QObject*>* scopes = widgetScopesAt(current)) {
            seen += *scopes;
        }
    }
    if (!seen.isEmpty()) {
        registry()[host] = seen;
    }
}

void unregisterWidgetScopesAt(const QWidget* host) {
    registry().remove(host);
}

const QList<QObject*>* widgetScopesAt(const QWidget* host) {
    auto found = registry().constFind(host);
    // The pointer leads into the table and holds only until the table next changes.
    return found == registry().constEnd() ? nullptr : &*found;
}

} // namespace ravolin
