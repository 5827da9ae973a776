#pragma once

#include <cstdio>
#include <cstdlib>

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

} // namespace ravolin::fuzz
