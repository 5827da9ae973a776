#pragma once

// What the fuzz targets check with: a property that must hold for every input, and a
// read that may fail only in its own way.

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace ravolin::fuzz {

// Aborts, naming the property, when it does not hold: libFuzzer keeps the input.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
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
