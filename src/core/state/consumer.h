#pragma once

#include "core/async/lifetime.h"
#include "core/state/provider_container.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace ravolin {

// What a screen uses to read the container. During rebuild() the screen calls watch /
// select (and listen); what it used is recorded, and any change of it schedules exactly
// one rebuild() on a later turn, however many changes come in the meantime. What a rebuild
// no longer uses is let go. Everything ends with the owner widget (or this object), so
// auto-dispose providers follow the screens.
//
// Calls outside a rebuild (say, a listen in the constructor) last as long as the widget.
// A screen's own changes (a slot, a finished request) ask for a rebuild with
// requestRebuild(), which coalesces with the others; rebuildNow() is for the first one.
class Consumer {
public:
    Consumer(ProviderContainer& container, QWidget* owner, std::function<void()> rebuild);
    ~Consumer();
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;

    template <typename P>
    decltype(auto) watch(const P& provider) {
        static_assert(P::kWatchable, "watch the provider; read its notifier");
        auto& element = detail::obtainFresh(m_container.core(), provider);
        if (Entry* entry = findEntry(element, Use::Watch, true)) {
            entry->slot->renewed = true;
        } else {
            Entry& added = addEntry(element, Use::Watch, std::make_shared<Slot>());
            added.subscription = subscribe(element, added.slot);
        }
        return P::valueOf(element);
    }

    // The part selector picks of provider's value; a change rebuilds only when that part
    // changes (by ==).
    template <typename P, typename F>
        requires detail::ComparableSelection<P, F>
    auto select(const P& provider, F selector) {
        static_assert(P::kWatchable, "select from the provider, not from its notifier");
        using Value = typename P::Value;
        auto& element = detail::obtainFresh(m_container.core(), provider);
        std::shared_ptr<SelectSlot<Value>> slot;
        if (Entry* entry = findEntry(element, Use::Select, false)) {
            slot = std::static_pointer_cast<SelectSlot<Value>>(entry->slot);
            slot->renewed = true;
        } else {
            slot = std::make_shared<SelectSlot<Value>>();
            Entry& added = addEntry(element, Use::Select, slot);
            added.subscription = element.addListener(
                [this, slot](const std::optional<Value>&, const Value& next) {
                    if (!slot->changed || slot->changed(next)) {
                        changed(*slot);
                    }
                },
                [this, slot](const std::exception_ptr&) { changed(*slot); }, false);
        }
        // Until the selection below succeeds, any change counts.
        slot->changed = nullptr;
        auto selected = std::invoke(selector, P::valueOf(element));
        slot->changed = [selector = std::move(selector), selected](const Value& next) {
            return !(std::invoke(selector, next) == selected);
        };
        return selected;
    }

    // Calls onChange(previous, next) at each change of provider: during a rebuild, for as
    // long as rebuilds renew it; otherwise for the widget's life.
    template <typename P, typename F>
    void listen(const P& provider, F onChange, bool fireImmediately = false) {
        static_assert(P::kWatchable, "listen to the provider, not to its notifier");
        using Value = typename P::Value;
        auto& element = detail::obtainFresh(m_container.core(), provider);
        if (Entry* entry = findEntry(element, Use::Listen, false)) {
            auto slot = std::static_pointer_cast<ListenSlot<Value>>(entry->slot);
            slot->callback = std::move(onChange);
            slot->renewed = true;
            return;
        }
        auto slot = std::make_shared<ListenSlot<Value>>();
        slot->callback = std::move(onChange);
        Entry& added = addEntry(element, Use::Listen, slot);
        added.subscription = element.addListener(
            [slot](const std::optional<Value>& previous, const Value& next) { slot->callback(previous, next); }, {},
            fireImmediately);
    }

    // Reads without watching.
    template <typename P>
    decltype(auto) read(const P& provider) {
        return m_container.read(provider);
    }

    // Runs the rebuild now, recording what it uses; a scheduled rebuild is then dropped.
    // A failed rebuild is logged, as a scheduled one is, and what it did not reach stays
    // watched so that a change retries it.
    void rebuildNow();
    // Schedules one rebuild on a later turn, shared with every other change until then.
    void requestRebuild();
    bool isRebuildScheduled() const { return m_scheduled; }
    ProviderContainer& container() const { return m_container; }

    // Ends every subscription; no rebuild follows.
    void close();

private:
    enum class Use { Watch, Select, Listen };

    struct Slot {
        virtual ~Slot() = default;
        // Used by the rebuild that is running (or by a call outside rebuilds).
        bool renewed = true;
        // Made outside a rebuild: kept until the end.
        bool manual = false;
    };

    template <typename V>
    struct SelectSlot final : Slot {
        std::function<bool(const V& next)> changed;
    };

    template <typename V>
    struct ListenSlot final : Slot {
        std::function<void(const std::optional<V>& previous, const V& next)> callback;
    };

    struct Entry {
        const detail::ElementBase* element;
        Use use;
        std::shared_ptr<Slot> slot;
        Subscription subscription;
    };

    template <typename Element>
    Subscription subscribe(Element& element, std::shared_ptr<Slot> slot) {
        using Value = std::remove_cvref_t<decltype(element.value())>;
        return element.addListener([this, slot](const std::optional<Value>&, const Value&) { changed(*slot); },
                                   [this, slot](const std::exception_ptr&) { changed(*slot); }, false);
    }

    // An entry for element and use; with anyRenewed, also one already used by this rebuild.
    Entry* findEntry(const detail::ElementBase& element, Use use, bool anyRenewed);
    Entry& addEntry(const detail::ElementBase& element, Use use, std::shared_ptr<Slot> slot);
    void changed(const Slot& slot);

    ProviderContainer& m_container;
    QPointer<QWidget> m_owner;
    std::function<void()> m_rebuild;
    std::vector<Entry> m_entries;
    bool m_rebuilding = false;
    bool m_scheduled = false;
    QMetaObject::Connection m_ownerDestroyed;
    // Cut with this object: a queued rebuild checks it.
    Lifetime m_lifetime;
};

} // namespace ravolin
