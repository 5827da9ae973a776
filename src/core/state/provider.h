#pragma once

#include "core/state/provider_definition.h"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ravolin {

namespace detail {

// The element of a plain provider: the build's result, or its failure, which every
// reader gets rethrown until the provider is invalidated. A family member's element calls
// the family's build with its argument, which the family table keeps.
template <typename T, typename Arg>
struct ValueBuildOf {
    using type = std::function<T(Ref&, const Arg&)>;
};

template <typename T>
struct ValueBuildOf<T, void> {
    using type = std::function<T(Ref&)>;
};

template <typename T, typename Arg = void>
class ValueElement final : public StateElement<T> {
public:
    using Build = typename ValueBuildOf<T, Arg>::type;

    ValueElement(ContainerCore& core, ProviderInfo info, std::shared_ptr<const Build> build)
        : StateElement<T>(core, info), m_build(std::move(build)) {}

private:
    // The build returns the value, so a rebuild runs it and publishes its value in one step.
    void rebuild(std::uint64_t at) override {
        this->releaseBuild();
        Ref& ref = this->beginBuild();
        std::optional<T> next;
        try {
            next.emplace(callBuild(ref));
        } catch (...) {
            this->endBuild();
            this->publishBuiltError(at, std::current_exception());
            return;
        }
        this->endBuild();
        this->publishBuilt(at, std::move(*next));
    }

    T callBuild(Ref& ref) const {
        if constexpr (std::is_void_v<Arg>) {
            return (*m_build)(ref);
        } else {
            return (*m_build)(ref, *static_cast<const Arg*>(this->key()));
        }
    }

    std::shared_ptr<const Build> m_build;
};

template <typename T>
struct ValueKind {
    using Value = T;
    using Element = ValueElement<T>;
    using Build = std::function<T(Ref&)>;
    template <typename Arg>
    using FamilyBuild = std::function<T(Ref&, const Arg&)>;
    // A member runs the family's build itself, without a bound copy of it.
    template <typename Arg>
    using MemberElement = ValueElement<T, Arg>;
};

} // namespace detail

// A value built once per container from a function of a Ref, e.g.
//   inline const Provider<std::shared_ptr<Foo>> fooProvider{[](Ref& ref) { ... }, "fooProvider"};
template <typename T>
class Provider : public detail::ProviderDefinition<detail::ValueKind<T>> {
    using Base = detail::ProviderDefinition<detail::ValueKind<T>>;

public:
    using Kind = detail::ValueKind<T>;
    using typename Base::Build;

    explicit Provider(Build build, const char* name = nullptr) : Base(std::move(build), name, false) {}

    // A provider that the app's start-up must override; read without an override it fails
    // with StateError "<name> must be overridden".
    static Provider mustBeOverridden(const char* name) {
        return Provider(
            [name](Ref&) -> T { throw StateError(QString::fromUtf8(name) + QStringLiteral(" must be overridden")); },
            name);
    }

    Override overrideWithValue(T value) const {
        return this->overrideWith([value = std::move(value)](Ref&) { return value; });
    }

protected:
    Provider(Build build, const char* name, bool autoDispose) : Base(std::move(build), name, autoDispose) {}
};

// A Provider disposed once nothing watches or listens to it (checked after the current event).
template <typename T>
class AutoDisposeProvider : public Provider<T> {
public:
    explicit AutoDisposeProvider(typename Provider<T>::Build build, const char* name = nullptr)
        : Provider<T>(std::move(build), name, true) {}
};

} // namespace ravolin
