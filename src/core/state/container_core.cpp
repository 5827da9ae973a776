#include "core/state/container_core.h"

#include "core/async/microtask.h"
#include "core/async/time_providers.h"
#include "core/state/provider_container.h"

#include <QStringList>
#include <algorithm>

namespace ravolin::detail {

ContainerCore::ContainerCore(ProviderContainer& owner, const std::vector<Override>& overrides) : m_owner(&owner) {
    // Later entries win over earlier ones for the same provider.
    for (const Override& entry : overrides) {
        m_overrides[entry.origin()] = OverrideAccess::build(entry);
    }
}

void ContainerCore::checkOpen(const ProviderInfo& info) const {
    if (m_disposing) {
        const QString name = info.name ? QString::fromUtf8(info.name) : QStringLiteral("a provider");
        throw StateError(name + QStringLiteral(" was read while its container was being disposed"));
    }
}

void ContainerCore::start(ElementBase& element) {
    element.m_order = ++m_created;
    element.ensureFresh();
    // A read alone does not keep an auto-dispose provider alive.
    scheduleDisposalCheck(element);
}

void ContainerCore::remove(ElementBase& element) {
    // The flush queue does not own what it lists: a flush that may still reach element
    // gets to see it disposed instead of freed.
    std::shared_ptr<ElementBase> retired;
    if (element.m_flushQueued || m_flushing > 0) {
        retired = element.shared_from_this();
    }
    if (element.m_table) {
        element.m_table->erase(element.m_key);
    } else {
        m_elements.erase(element.m_key);
    }
    if (retired) {
        m_retired.push_back(std::move(retired));
    }
}

void ContainerCore::invalidateFamily(const void* family) {
    auto found = m_families.find(family);
    if (found == m_families.end()) {
        return;
    }
    std::vector<std::shared_ptr<ElementBase>> members;
    found->second->collect(members);
    for (const auto& member : members) {
        member->invalidate();
    }
}

void ContainerCore::postOnce(bool& scheduled, void (ContainerCore::*run)()) {
    if (scheduled) {
        return;
    }
    scheduled = true;
    postMicrotask([weak = weak_from_this(), run] {
        if (auto core = weak.lock()) {
            ((*core).*run)();
        }
    });
}

void ContainerCore::flush() {
    m_flushScheduled = false;
    ++m_flushing;
    std::vector<ElementBase*> queue;
    queue.swap(m_flushQueue);
    for (ElementBase* element : queue) {
        element->m_flushQueued = false;
        if (element->isDisposed() || element->m_listenerCount == 0) {
            continue;
        }
        try {
            element->refreshQueued();
        } catch (...) {
            logFailure(QStringLiteral("state: update failed"), std::current_exception());
        }
    }
    if (--m_flushing == 0) {
        // What was removed meanwhile is out of every queue but the one queued since.
        std::erase_if(m_retired, [](const auto& element) { return !element->m_flushQueued; });
    }
    // Its storage serves the next flush, which usually queues as many.
    queue.clear();
    if (m_flushQueue.empty()) {
        m_flushQueue.swap(queue);
    }
}

void ContainerCore::queueDisposalCheck(ElementBase& element) {
    if (element.m_disposalQueued || element.isDisposed() || element.isWatched() || m_disposing) {
        return;
    }
    element.m_disposalQueued = true;
    m_disposalQueue.push_back(element.shared_from_this());
    postOnce(m_disposalScheduled, &ContainerCore::runDisposalChecks);
}

void ContainerCore::runDisposalChecks() {
    // Disposing one element can leave what it watched unused: those go in the same turn.
    while (!m_disposalQueue.empty()) {
        const auto queue = std::exchange(m_disposalQueue, {});
        for (const auto& element : queue) {
            element->m_disposalQueued = false;
            if (element->isDisposed() || element->isWatched() || element->isBuilding()) {
                continue;
            }
            element->dispose();
            remove(*element);
        }
    }
    m_disposalScheduled = false;
}

std::unique_ptr<Timer> ContainerCore::startTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
    return owner().read(timerFactoryProvider)->start(delay, std::move(callback));
}

QString ContainerCore::cycleMessage(const ElementBase& element) const {
    // From element's own build up to the innermost one, then element again.
    QStringList names{element.name()};
    for (const ElementBase* inner = m_buildTop; inner && inner != &element; inner = inner->m_builtFrom) {
        names.insert(1, inner->name());
    }
    names << element.name();
    return QStringLiteral("dependency cycle: ") + names.join(QStringLiteral(" -> "));
}

void ContainerCore::disposeAll() {
    m_disposing = true;
    std::vector<std::shared_ptr<ElementBase>> all;
    all.reserve(m_elements.size());
    for (const auto& [key, element] : m_elements) {
        all.push_back(element);
    }
    for (const auto& [family, table] : m_families) {
        table->collect(all);
    }
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a->m_order > b->m_order; });
    for (const auto& element : all) {
        disposeWithDependents(*element);
    }
    m_flushQueue.clear();
    m_disposalQueue.clear();
    m_elements.clear();
    m_families.clear();
    m_lastFamily = nullptr;
    m_lastTable = nullptr;
    // A flush running below this call still reaches the elements it listed.
    if (m_flushing > 0) {
        m_retired.insert(m_retired.end(), all.begin(), all.end());
    }
}

void ContainerCore::disposeWithDependents(ElementBase& element) {
    // Each disposed dependent removes itself from element's dependents, which never ends
    // on a let-go entry.
    while (!element.m_dependents.empty()) {
        disposeWithDependents(*element.m_dependents.back().dependent);
    }
    element.dispose();
}

} // namespace ravolin::detail
