#pragma once

#include "app/router/session_kind.h"

#include <QObject>
#include <memory>

namespace ravolin {

// Holds the latest session for the router and tells it when that changes, so that the
// router re-runs its redirect only for a session that is really new.
class RouterRefresh final : public QObject {
    Q_OBJECT
public:
    explicit RouterRefresh(SessionKind initial) : m_value(initial) {}

    SessionKind value() const { return m_value; }
    // Emits changed() only when next differs from the value held.
    void setValue(SessionKind next);

signals:
    void changed();

private:
    SessionKind m_value;
};

// The holder of the router: made with the session of the moment, then following every
// change of routerSessionProvider.
inline const Provider<std::shared_ptr<RouterRefresh>> routerRefreshProvider{
    [](Ref& ref) {
        auto holder = std::make_shared<RouterRefresh>(ref.read(routerSessionProvider));
        ref.listen(routerSessionProvider,
                   [holder](const std::optional<SessionKind>&, const SessionKind& next) { holder->setValue(next); });
        return holder;
    },
    "routerRefreshProvider"};

} // namespace ravolin
