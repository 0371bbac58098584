#pragma once

// libFuzzer's entry point, declared as its driver declares it, so that each fuzzer's definition has a
// prototype (clang holds a definition without one to be a mistake).
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
