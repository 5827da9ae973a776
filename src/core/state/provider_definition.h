#pragma once

#include "core/state/ref.h"

#include <memory>

namespace ravolin::detail {

// A provider definition: an immutable global whose address is its identity in every
// container, so definitions are neither copied nor moved.
class ProviderBase {
public:
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;

    const char* name() const { return m_info.name; }
    bool isAutoDispose() const { return m_info.autoDispose; }
    const ProviderInfo& info() const { return m_info; }

protected:
    ProviderBase(const char* name, bool autoDispose, RetryPolicy retry = {}) : m_info{name, autoDispose, retry} {}
    ~ProviderBase() = default;

private:
    ProviderInfo m_info;
};

// The base of families, which invalidate() recognises.
class FamilyBase : public ProviderBase {
protected:
    using ProviderBase::ProviderBase;
};

// A kind whose failed builds are retried (asynchronous providers and notifiers).
template <typename Kind>
concept RetryingKind = Kind::kRetries;

// Looks through the pointer that a handle keeps to a definition.
template <typename T>
const T& deref(const T* pointer) {
    return *pointer;
}
template <typename T>
const T& deref(const T& value) {
    return value;
}

// A single provider of one kind. Kind names the element type, the value a read gives and
// the build function.
template <typename Kind>
class ProviderDefinition : public ProviderBase {
public:
    using Value = typename Kind::Value;
    using Element = typename Kind::Element;
    using Build = typename Kind::Build;
    static constexpr bool kWatchable = true;

    Element& obtain(ContainerCore& core) const {
        if (ElementBase* found = core.find(this)) {
            return static_cast<Element&>(*found);
        }
        return core.create<Element>(this, info(), buildIn(core));
    }

    Element* find(const ContainerCore& core) const { return static_cast<Element*>(core.find(this)); }
    bool identifies(const ElementBase& element) const { return element.origin() == this; }

    static decltype(auto) valueOf(Element& element) { return element.value(); }

    // Replaces the build in the container given this override.
    Override overrideWith(Build build) const {
        return OverrideAccess::make(this, std::make_shared<const Build>(std::move(build)));
    }

protected:
    ProviderDefinition(Build build, const char* name, bool autoDispose, RetryPolicy retry = {})
        : ProviderBase(name, autoDispose, retry), m_build(std::make_shared<const Build>(std::move(build))) {}

private:
    std::shared_ptr<const Build> buildIn(const ContainerCore& core) const {
        if (const auto* replaced = core.overrideFor(this)) {
            return std::static_pointer_cast<const Build>(*replaced);
        }
        return m_build;
    }

    std::shared_ptr<const Build> m_build;
};

} // namespace ravolin::detail
