#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// What one fuzz input broke, or "" when every invariant held. The unit tests
// replay the seed corpus through it; the libFuzzer target stops on the first
// input that breaks something and prints what.
std::string EmulatorFuzzFailure(const std::uint8_t* data, std::size_t size);
