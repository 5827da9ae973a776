/*
 * Counts, per normalised path, how many holds name a file, so that it stays held until the last
 * one lets go. OutboxHold normalises paths and passes them to the shared OutboxHolds, whose mutex
 * guards the counts between threads.
 */
#include "features/media/outbox_holds.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <utility>

namespace ravolin {

QString normalOutboxPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool OutboxHolds::isHeld(const QString& path) const {
    const QString normal = normalOutboxPath(path);
    const QMutexLocker lock(&m_mutex);
    return m_counts.contains(normal);
}

// Expects paths already normalised, as release does; isHeld normalises its own.
void OutboxHolds::take(const QStringList& paths) {
    const QMutexLocker lock(&m_mutex);
    for (const QString& path : paths) {
        ++m_counts[path];
    }
}

void OutboxHolds::release(const QStringList& paths) {
    const QMutexLocker lock(&m_mutex);
    for (const QString& path : paths) {
        const auto entry = m_counts.find(path);
        // With a count of 2, the first release leaves 1 and the second erases the entry, which
        // matters because isHeld tests for presence. Unknown paths are ignored.
        if (entry != m_counts.end() && --entry.value() <= 0) {
            m_counts.erase(entry);
        }
    }
}

OutboxHold::OutboxHold(std::shared_ptr<OutboxHolds> holds, QStringList paths) : m_holds(std::move(holds)) {
    holdOnly(paths);
}

// The moved-from hold has no registry and no paths left, so its destructor releases nothing.
OutboxHold::OutboxHold(OutboxHold&& other) noexcept
    : m_holds(std::move(other.m_holds)), m_paths(std::exchange(other.m_paths, {})) {}

OutboxHold& OutboxHold::operator=(OutboxHold&& other) noexcept {
    if (this != &other) {
        // The files held so far must be let go first, or their counts would never drop.
        release();
        m_holds = std::move(other.m_holds);
        m_paths = std::exchange(other.m_paths, {});
    }
    return *this;
}

OutboxHold::~OutboxHold() {
    release();
}

void OutboxHold::holdOnly(const QStringList& paths) {
    if (!m_holds) {
        return;
    }
    QStringList normal;
    for (const QString& path : paths) {
        normal << normalOutboxPath(path);
    }
    // The new set is taken before the old one goes, so a file in both is never unheld.
    m_holds->take(normal);
    m_holds->release(std::exchange(m_paths, normal));
}

} // namespace ravolin
