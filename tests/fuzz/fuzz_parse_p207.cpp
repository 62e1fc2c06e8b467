// Fuzz target: ParseP207 on arbitrary text.
#include "tests/fuzz/ReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzReader(notation::ParseP207, 2, data, size);
}
