#pragma once

#include "core/state/provider_container.h"

#include <QPointer>
#include <QWidget>
#include <vector>

namespace ravolin {

// The widget at the root of the app's views that carries the provider container: it
// creates the container with the override list and shows one child, the app view, which
// it fills. Widgets below it find the container with containerOf().
class ProviderScope : public QWidget {
    Q_OBJECT

public:
    explicit ProviderScope(const std::vector<Override>& overrides = {}, QWidget* parent = nullptr);
    // The children go first: their consumers still reach the container while they close.
    ~ProviderScope() override;

    ProviderContainer& container() { return m_container; }

    // Shows child in the whole scope, in place of (and deleting) the previous one.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    // The container of the nearest ProviderScope at or above widget, or null.
    static ProviderContainer* findContainer(QWidget* widget);
    // Same, failing with StateError when there is none.
    static ProviderContainer& containerOf(QWidget* widget);

private:
    ProviderContainer m_container;
    QPointer<QWidget> m_child;
};

} // namespace ravolin
