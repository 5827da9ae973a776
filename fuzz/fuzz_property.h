#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ravolin::fuzz {

// A property that must hold for any input does not: libFuzzer keeps the input.
[[noreturn]] inline void broken(const char* property) {
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

inline void require(bool holds, const char* property) {
    if (!holds) {
        broken(property);
    }
}

// read(), or none when it fails with Failure; any other failure is a finding.
template <typename Failure, typename Read>
auto attempt(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const Failure&) {
        return std::nullopt;
    }
}

} // namespace ravolin::fuzz
