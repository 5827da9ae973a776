#pragma once

#include "core/state/provider.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <memory>

namespace ravolin {

// The form of an outbox path that holds and the outbox sweep compare: absolute, with "."
// and ".." resolved as text.
QString normalOutboxPath(const QString& path);

// The outbox files that something on screen still holds: a photo waiting in the composer's
// strip, a stopped recording waiting for Send. The outbox sweep keeps them however old they
// are. Holds are taken and let go on the UI thread; the sweep asks from a worker thread.
class OutboxHolds final {
public:
    bool isHeld(const QString& path) const;

private:
    friend class OutboxHold;
    void take(const QStringList& paths);
    void release(const QStringList& paths);

    mutable QMutex m_mutex;
    // Normal path to how many holds name it.
    QHash<QString, int> m_counts;
};

// Holds a set of outbox files for as long as it lives, or until it holds others. Empty when
// made without a registry (setups without an outbox).
class OutboxHold final {
public:
    OutboxHold() = default;
    explicit OutboxHold(std::shared_ptr<OutboxHolds> holds, QStringList paths = {});
    OutboxHold(OutboxHold&& other) noexcept;
    OutboxHold& operator=(OutboxHold&& other) noexcept;
    OutboxHold(const OutboxHold&) = delete;
    OutboxHold& operator=(const OutboxHold&) = delete;
    ~OutboxHold();

    // Holds exactly these files from now on.
    void holdOnly(const QStringList& paths);
    // Lets every file go.
    void release() { holdOnly({}); }

private:
    std::shared_ptr<OutboxHolds> m_holds;
    QStringList m_paths;
};

// The app's one registry of held outbox files.
inline const Provider<std::shared_ptr<OutboxHolds>> outboxHoldsProvider{
    [](Ref&) { return std::make_shared<OutboxHolds>(); }, "outboxHoldsProvider"};

} // namespace ravolin
