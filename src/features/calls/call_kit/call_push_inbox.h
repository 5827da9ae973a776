#pragma once

#include "core/state/provider.h"

#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace ravolin {

// Keeps a call push the user opened until something handles call pushes: the one that
// came last waits, handed over as soon as a handler is set.
class CallPushInbox {
public:
    using Handler = std::function<void(const QJsonObject& payload)>;

    // To the handler, or kept (in place of one kept before) while there is none.
    void deliver(const QJsonObject& payload);
    // Hands it the kept payload at once, if there is one.
    void setHandler(Handler handler);
    void clearHandler();

    bool hasKept() const { return m_kept.has_value(); }

private:
    std::optional<QJsonObject> m_kept;
    Handler m_handler;
};

inline const Provider<std::shared_ptr<CallPushInbox>> callPushInboxProvider{
    [](Ref&) { return std::make_shared<CallPushInbox>(); }, "callPushInboxProvider"};

// The data of the call pushes that arrive while the app runs. The desktop receives no
// pushes: its source never emits.
class CallPushSource : public QObject {
    Q_OBJECT
public:
    ~CallPushSource() override = default;

signals:
    void payload(const QJsonObject& payload);
};

inline const Provider<std::shared_ptr<CallPushSource>> callPushSourceProvider{
    [](Ref&) { return std::make_shared<CallPushSource>(); }, "callPushSourceProvider"};

} // namespace ravolin
