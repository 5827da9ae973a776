#include "features/notifications/missed_call_read_marks.h"

#include "core/settings/settings_providers.h"

namespace ravolin {

QCoro::Task<> MissedCallReadMarks::clear() {
    setState({});
    const std::shared_ptr<KeyValueStore> store = ref().read(sharedPreferencesProvider);
    co_await store->remove(kReadKey);
    co_await store->remove(kAllReadAtKey);
}

} // namespace ravolin
