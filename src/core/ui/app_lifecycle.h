#pragma once

#include "core/state/provider.h"

#include <QObject>
#include <memory>
#include <optional>

namespace ravolin {

// Where the app stands: in front and active, in front but not active, hidden (minimised)
// or paused (suspended by the system).
enum class AppLifecycleState { resumed, inactive, hidden, paused };

// The app's lifecycle as the system reports it. Nothing is known until the first report.
class AppLifecycle : public QObject {
    Q_OBJECT
public:
    std::optional<AppLifecycleState> state() const { return m_state; }
    void report(AppLifecycleState state);

signals:
    void changed(AppLifecycleState state);

private:
    std::optional<AppLifecycleState> m_state;
};

// The app is in front: resumed, or nothing reported yet.
bool isAppInFront(std::optional<AppLifecycleState> state);

// Follows the application's state: active is resumed, inactive is inactive, hidden is
// hidden, suspended is paused.
std::shared_ptr<AppLifecycle> createApplicationLifecycle();

inline const Provider<std::shared_ptr<AppLifecycle>> appLifecycleProvider{
    [](Ref&) { return createApplicationLifecycle(); }, "appLifecycleProvider"};

} // namespace ravolin
