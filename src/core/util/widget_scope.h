#pragma once

#include <QList>
#include <QObject>
#include <QWidget>

namespace ravolin {

// Scopes are objects that a widget carries for itself and every widget below it (the
// theme, the texts, the snack-bar host). A widget finds the nearest one by walking up
// its parents, so a subtree can carry its own.
void registerWidgetScope(QWidget* host, QObject* scope);
// Removes scope wherever it is registered (the host may be half destroyed by then).
void unregisterWidgetScope(QObject* scope);
// Lets host see the scopes anchor sees, nearest first: for a panel that shows outside
// anchor's subtree (over the whole window) but belongs to it. The scopes stay their owners'.
void inheritWidgetScopes(QWidget* host, const QWidget* anchor);
// Forgets what host carries; a host that inherited scopes calls it as it goes.
void unregisterWidgetScopesAt(const QWidget* host);
// The scopes host carries itself, or null.
const QList<QObject*>* widgetScopesAt(const QWidget* host);

// The nearest scope of type T at widget or above it; null when there is none.
template <typename T>
T* findWidgetScope(const QWidget* widget) {
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (const QList<QObject*>* scopes = widgetScopesAt(current)) {
            for (QObject* scope : *scopes) {
                if (T* found = qobject_cast<T*>(scope)) {
                    return found;
                }
            }
        }
    }
    return nullptr;
}

} // namespace ravolin
