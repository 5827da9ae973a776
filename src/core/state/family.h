#pragma once

#include "core/state/notifier.h"
#include "core/state/provider_definition.h"

#include <memory>
#include <type_traits>

namespace ravolin {

template <typename P, typename Arg>
class Family;

namespace detail {
template <typename Kind>
concept NotifierKindType = requires { &Kind::template defaultFamilyBuild<int>; };

// A kind whose member elements call the family's build with their argument; the others
// get the family's build bound to the argument.
template <typename Kind, typename Arg>
concept CallsFamilyBuild = requires { typename Kind::template MemberElement<Arg>; };

template <typename Kind, typename Arg>
struct MemberElementOf {
    using type = typename Kind::Element;
};

template <typename Kind, typename Arg>
    requires CallsFamilyBuild<Kind, Arg>
struct MemberElementOf<Kind, Arg> {
    using type = typename Kind::template MemberElement<Arg>;
};
} // namespace detail

// One member of a family: the provider of kind P for one argument. Cheap to make; two
// members with equal arguments are the same provider.
template <typename P, typename Arg>
class FamilyMember {
public:
    using Kind = typename P::Kind;
    using Value = typename Kind::Value;
    using Element = typename detail::MemberElementOf<Kind, Arg>::type;
    static constexpr bool kWatchable = true;

    FamilyMember(const Family<P, Arg>& family, Arg arg) : m_family(&family), m_arg(std::move(arg)) {}

    const Arg& argument() const { return m_arg; }

    Element& obtain(detail::ContainerCore& core) const {
        auto& table = core.family<Arg>(key());
        if (detail::ElementBase* found = table.find(m_arg)) {
            return static_cast<Element&>(*found);
        }
        if constexpr (detail::CallsFamilyBuild<Kind, Arg>) {
            return core.createMember<Element>(key(), table, m_arg, m_family->info(), m_family->buildIn(core));
        } else {
            auto build = std::make_shared<const typename Kind::Build>(Kind::bind(m_family->buildIn(core), m_arg));
            return core.createMember<Element>(key(), table, m_arg, m_family->info(), std::move(build));
        }
    }

    Element* find(const detail::ContainerCore& core) const {
        const auto* table = core.findFamily<Arg>(key());
        return table ? static_cast<Element*>(table->find(m_arg)) : nullptr;
    }

    bool identifies(const detail::ElementBase& element) const {
        return element.origin() == key() && *static_cast<const Arg*>(element.key()) == m_arg;
    }

    static decltype(auto) valueOf(Element& element) { return element.value(); }

    auto notifier() const
        requires detail::NotifierKindType<Kind>
    {
        return NotifierHandle<FamilyMember>(*this);
    }

private:
    const void* key() const { return static_cast<const detail::FamilyBase*>(m_family); }

    const Family<P, Arg>* m_family;
    Arg m_arg;
};

// Providers of kind P (Provider<T>, NotifierProvider<N>, AsyncProvider<T>,
// AsyncNotifierProvider<N> or StreamProvider<T>) keyed by an argument with std::hash and
// ==; family(arg) gives the member. The build takes the argument after the Ref; a notifier
// family's factory takes only the argument (by default N's constructor from it).
template <typename P, typename Arg>
class Family : public detail::FamilyBase {
public:
    using Kind = typename P::Kind;
    using Member = FamilyMember<P, Arg>;
    using Build = typename Kind::template FamilyBuild<Arg>;

    Family() : Family(Kind::template defaultFamilyBuild<Arg>(), nullptr, false) {}
    explicit Family(const char* name) : Family(Kind::template defaultFamilyBuild<Arg>(), name, false) {}
    explicit Family(Build build, const char* name = nullptr) : Family(std::move(build), name, false) {}
    // Members of an asynchronous kind retry failed builds as retry says.
    Family(Build build, const char* name, RetryPolicy retry)
        requires detail::RetryingKind<Kind>
        : Family(std::move(build), name, false, retry) {}
    Family(const char* name, RetryPolicy retry)
        requires detail::RetryingKind<Kind> && detail::NotifierKindType<Kind>
        : Family(Kind::template defaultFamilyBuild<Arg>(), name, false, retry) {}

    Member operator()(Arg arg) const { return Member(*this, std::move(arg)); }

    // Replaces the build of every member in the container given this override.
    Override overrideWith(Build build) const {
        return detail::OverrideAccess::make(static_cast<const detail::FamilyBase*>(this),
                                            std::make_shared<const Build>(std::move(build)));
    }

    std::shared_ptr<const Build> buildIn(const detail::ContainerCore& core) const {
        if (const auto* replaced = core.overrideFor(static_cast<const detail::FamilyBase*>(this))) {
            return std::static_pointer_cast<const Build>(*replaced);
        }
        return m_build;
    }

protected:
    Family(Build build, const char* name, bool autoDispose, RetryPolicy retry = {})
        : FamilyBase(name, autoDispose, retry), m_build(std::make_shared<const Build>(std::move(build))) {}

private:
    std::shared_ptr<const Build> m_build;
};

// A Family whose members are each disposed once nothing watches or listens to them.
template <typename P, typename Arg>
class AutoDisposeFamily : public Family<P, Arg> {
    using Base = Family<P, Arg>;

public:
    using typename Base::Build;
    using typename Base::Kind;

    AutoDisposeFamily() : Base(Kind::template defaultFamilyBuild<Arg>(), nullptr, true) {}
    explicit AutoDisposeFamily(const char* name) : Base(Kind::template defaultFamilyBuild<Arg>(), name, true) {}
    explicit AutoDisposeFamily(Build build, const char* name = nullptr) : Base(std::move(build), name, true) {}
    AutoDisposeFamily(Build build, const char* name, RetryPolicy retry)
        requires detail::RetryingKind<Kind>
        : Base(std::move(build), name, true, retry) {}
    AutoDisposeFamily(const char* name, RetryPolicy retry)
        requires detail::RetryingKind<Kind> && detail::NotifierKindType<Kind>
        : Base(Kind::template defaultFamilyBuild<Arg>(), name, true, retry) {}
};

} // namespace ravolin
