// What a fuzz target holds true of the code under it: a violation names the
// check and stops the run as a crash, so libFuzzer keeps the input.
#pragma once

#include <cstdio>

#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            __builtin_trap();                                                          \
        }                                                                              \
    } while (0)
