#pragma once

#include "core/state/provider.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace ravolin {

class KeyValueStore;

// The group call session this device joined last, kept so that one a crash or a kill
// left open on the server is left at the next start.
struct StoredGroupCallSession {
    QString callId;
    QString sessionId;

    bool operator==(const StoredGroupCallSession&) const = default;
};

class GroupCallSessionStore {
public:
    virtual ~GroupCallSessionStore() = default;

    virtual QCoro::Task<> save(QString callId, QString sessionId) = 0;
    // None when nothing is kept, or what is kept is not a pair.
    virtual std::optional<StoredGroupCallSession> read() const = 0;
    virtual QCoro::Task<> clear() = 0;
};

// In the key-value store under "groupCalls.session", as [callId, sessionId].
class KeyValueGroupCallSessionStore final : public GroupCallSessionStore {
public:
    static inline const QString kKey = QStringLiteral("groupCalls.session");

    explicit KeyValueGroupCallSessionStore(std::shared_ptr<KeyValueStore> store) : m_store(std::move(store)) {}

    QCoro::Task<> save(QString callId, QString sessionId) override;
    std::optional<StoredGroupCallSession> read() const override;
    QCoro::Task<> clear() override;

private:
    std::shared_ptr<KeyValueStore> m_store;
};

// For the life of the process only: where there is no key-value store.
class MemoryGroupCallSessionStore final : public GroupCallSessionStore {
public:
    QCoro::Task<> save(QString callId, QString sessionId) override;
    std::optional<StoredGroupCallSession> read() const override { return m_session; }
    QCoro::Task<> clear() override;

private:
    std::optional<StoredGroupCallSession> m_session;
};

std::shared_ptr<GroupCallSessionStore> createGroupCallSessionStore(Ref& ref);

// The key-value store's, or one in memory when the key-value store cannot be read.
inline const Provider<std::shared_ptr<GroupCallSessionStore>> groupCallSessionStoreProvider{createGroupCallSessionStore,
                                                                                          "groupCallSessionStoreProvider"};

} // namespace ravolin
