#pragma once

#include <concepts>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>

namespace ravolin::detail {

// Whether two values of V can be compared with ==. Standard containers and pairs declare
// == for any element type, so the element types are checked too: a list of records
// without == must count as not comparable instead of failing to compile.
template <typename V>
struct ComparableTrait : std::bool_constant<std::equality_comparable<V>> {};

template <typename V>
    requires std::ranges::range<V> && (!std::same_as<std::ranges::range_value_t<V>, V>)
struct ComparableTrait<V>
    : std::bool_constant<std::equality_comparable<V> && ComparableTrait<std::ranges::range_value_t<V>>::value> {};

template <typename A, typename B>
struct ComparableTrait<std::pair<A, B>>
    : std::bool_constant<ComparableTrait<std::remove_const_t<A>>::value && ComparableTrait<B>::value> {};

template <typename U>
struct ComparableTrait<std::optional<U>> : ComparableTrait<U> {};

template <typename V>
concept Comparable = ComparableTrait<V>::value;

// Whether a provider's new value is the same as its old one, so nobody needs to hear of
// it. Values without == always count as changed.
template <typename V>
bool sameValue(const V& a, const V& b) {
    if constexpr (Comparable<V>) {
        return a == b;
    } else {
        return false;
    }
}

} // namespace ravolin::detail
