/*
 * Hosts one child widget beside a provider container, and finds that container for a widget by
 * walking up its chain of parents.
 */
#include "core/state/provider_scope.h"

#include <QVBoxLayout>

namespace ravolin {

ProviderScope::ProviderScope(const std::vector<Override>& overrides, QWidget* parent)
    : QWidget(parent), m_container(overrides) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

ProviderScope::~ProviderScope() {
    // Members are destroyed before the QWidget base, which would otherwise delete the children
    // after m_container is already gone.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void ProviderScope::setChild(QWidget* child) {
    // Without this return, showing the current child again would delete it and then add a dangling
    // pointer.
    if (m_child == child) {
        return;
    }
    delete m_child;
    m_child = child;
    if (child) {
        layout()->addWidget(child);
    }
}

ProviderContainer* ProviderScope::findContainer(QWidget* widget) {
    for (QWidget* current = widget; current; current = current->parentWidget()) {
        if (auto* scope = qobject_cast<ProviderScope*>(current)) {
            return &scope->m_container;
        }
    }
    return nullptr;
}

ProviderContainer& ProviderScope::containerOf(QWidget* widget) {
    if (ProviderContainer* container = findContainer(widget)) {
        return *container;
    }
    throw StateError(QStringLiteral("no ProviderScope above this widget"));
}

} // namespace ravolin
