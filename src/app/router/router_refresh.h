#pragma once

#include "core/state/provider.h"
#include "features/auth/data/session_controller.h"
#include "features/auth/data/session_state.h"

#include <QObject>
#include <memory>

namespace ravolin {

// Holds the latest session state for the router and tells it when that changes, so
// that the router re-runs its redirect only for a state that is really new.
class RouterRefresh final : public QObject {
    Q_OBJECT
public:
    explicit RouterRefresh(SessionState initial) : m_value(std::move(initial)) {}

    const SessionState& value() const { return m_value; }
    // Emits changed() only when next differs from the state held.
    void setValue(SessionState next);

signals:
    void changed();

private:
    SessionState m_value;
};

// The router's holder: made with the session state of the moment, then following every
// change of the session controller.
inline const Provider<std::shared_ptr<RouterRefresh>> routerRefreshProvider{
    [](Ref& ref) {
        auto holder = std::make_shared<RouterRefresh>(ref.read(sessionControllerProvider));
        ref.listen(sessionControllerProvider,
                   [holder](const std::optional<SessionState>&, const SessionState& next) { holder->setValue(next); });
        return holder;
    },
    "routerRefreshProvider"};

} // namespace ravolin
