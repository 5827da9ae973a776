#pragma once

#include "core/state/provider_definition.h"

#include <functional>
#include <memory>

namespace ravolin {

namespace detail {

// The element of a plain provider: the build's result, or its failure, which every
// reader gets rethrown until the provider is invalidated.
template <typename T>
class ValueElement final : public StateElement<T> {
public:
    using Build = std::function<T(Ref&)>;

    ValueElement(ContainerCore& core, ProviderInfo info, std::shared_ptr<const Build> build)
        : StateElement<T>(core, info), m_build(std::move(build)) {}

private:
    void performBuild(Ref& ref) override {
        try {
            this->setValue((*m_build)(ref));
        } catch (...) {
            this->setError(std::current_exception());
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

    template <typename Arg>
    static Build bind(std::shared_ptr<const FamilyBuild<Arg>> build, const Arg& arg) {
        return [build = std::move(build), arg](Ref& ref) { return (*build)(ref, arg); };
    }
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
