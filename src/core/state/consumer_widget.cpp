/*
 * Binds a widget's virtual rebuild() to its own Consumer.
 */
#include "core/state/consumer_widget.h"

#include "core/state/provider_scope.h"

namespace ravolin {

// Only stores the callback: rebuild() is still pure virtual while this constructor runs.
ConsumerWidget::ConsumerWidget(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_consumer(container, this, [this] { rebuild(); }) {}

ConsumerWidget::ConsumerWidget(QWidget* parent) : ConsumerWidget(ProviderScope::containerOf(parent), parent) {}

} // namespace ravolin
