#pragma once

#include "core/async/completer.h"
#include "core/state/provider.h"

#include <memory>

namespace ravolin {

// The future of every sign-out wipe started so far: a new sign-in applies its state
// only once this has completed. It never fails.
class PendingWipe {
public:
    PendingWipe();

    SharedFuture<void> future() const { return m_future; }
    // From now on the future also waits for wipe; a failure of it is swallowed.
    void add(SharedFuture<void> wipe);

private:
    SharedFuture<void> m_future;
};

inline const Provider<std::shared_ptr<PendingWipe>> pendingWipeProvider{[](Ref&) { return std::make_shared<PendingWipe>(); },
                                                                         "pendingWipeProvider"};

} // namespace ravolin
