#include "features/notifications/missed_call_read_marks.h"

#include "core/settings/settings_providers.h"

#include <QJsonArray>

namespace ravolin {

MissedCallReadState MissedCallReadMarks::build() {
    const std::shared_ptr<KeyValueStore> store = ref().read(sharedPreferencesProvider);
    MissedCallReadState marks;
    for (const QJsonValue& id : store->value(kReadKey).toArray()) {
        if (id.isString()) {
            marks.readIds.append(id.toString());
        }
    }
    if (const std::optional<QString> allReadAt = store->getString(kAllReadAtKey)) {
        marks.allReadAt = Timestamp::parse(QStringView(*allReadAt));
    }
    return marks;
}

QCoro::Task<> MissedCallReadMarks::markRead(QString callId) {
    MissedCallReadState marks = state();
    if (marks.readIds.contains(callId)) {
        co_return;
    }
    marks.readIds.append(callId);
    if (marks.readIds.size() > kMaxReadIds) {
        marks.readIds.remove(0, marks.readIds.size() - kMaxReadIds);
    }
    const std::shared_ptr<KeyValueStore> store = ref().read(sharedPreferencesProvider);
    const QJsonArray stored = QJsonArray::fromStringList(marks.readIds);
    setState(std::move(marks));
    co_await store->setValue(kReadKey, stored);
}

QCoro::Task<> MissedCallReadMarks::markAllRead(Timestamp time) {
    setState({{}, time});
    const std::shared_ptr<KeyValueStore> store = ref().read(sharedPreferencesProvider);
    co_await store->remove(kReadKey);
    co_await store->setString(kAllReadAtKey, time.toIsoString());
}

QCoro::Task<> MissedCallReadMarks::clear() {
    setState({});
    const std::shared_ptr<KeyValueStore> store = ref().read(sharedPreferencesProvider);
    co_await store->remove(kReadKey);
    co_await store->remove(kAllReadAtKey);
}

} // namespace ravolin
