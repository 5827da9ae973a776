/*
 * Finds or makes, as a direct child of the given object, a holder whose Lifetime is cut when the
 * object deletes its children.
 */
#include "core/async/object_lifetime.h"

#include "core/async/ui_thread.h"

#include <QObject>

namespace ravolin {

namespace {

// Destroyed with its parent's children, which cuts the lifetime.
class LifetimeHolder final : public QObject {
    Q_OBJECT
public:
    explicit LifetimeHolder(QObject* parent) : QObject(parent) {}
    const Lifetime& lifetime() const { return m_lifetime; }

private:
    Lifetime m_lifetime;
};

} // namespace

const Lifetime& lifetimeOf(QObject* object) {
    assertUiThread("lifetimeOf");
    // Direct children only: a holder found deeper belongs to a descendant and would be cut at that
    // descendant's end.
    if (auto* held = object->findChild<LifetimeHolder*>(QString(), Qt::FindDirectChildrenOnly)) {
        return held->lifetime();
    }
    return (new LifetimeHolder(object))->lifetime();
}

} // namespace ravolin

#include "object_lifetime.moc"
