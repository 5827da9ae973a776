/*
 * Gives the recording host an in-memory secure store from the start, and lets a test change
 * environment variables that are put back when the scope ends.
 */
#include "support/app_host_double.h"

#include "support/memory_secure_store.h"

#include <QWidget>

namespace ravolin::test {

RecordingHost::RecordingHost() {
    registry.add<SecureStore>(std::make_shared<MemorySecureStore>());
}

RecordingHost::~RecordingHost() {
    delete root;
}

void ScopedEnvironment::set(const char* name, const QByteArray& value) {
    // Unset is kept as nullopt, apart from set but empty, so each state can be restored.
    m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
    qputenv(name, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    // Goes backwards so that a name set twice ends at its oldest value: 1 changed to 2, then 3, is
    // restored to 2, then 1.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second) {
            qputenv(it->first, *it->second);
        } else {
            qunsetenv(it->first);
        }
    }
}

} // namespace ravolin::test
