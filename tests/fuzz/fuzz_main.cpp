// libFuzzer's entry point, built once per reader (LUMARET_FUZZ_READER names it).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lumaret::fuzzing::LUMARET_FUZZ_READER(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
