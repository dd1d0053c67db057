#pragma once
// Sixteen bytes at a time through the compiler's vector extensions, which become each
// target's own vector instructions: the text of screens and files is looked through this way.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

using Bytes16 = uint8_t __attribute__((vector_size(16)));

inline Bytes16 LoadBytes16(const uint8_t* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, 16);
  return bytes;
}

// The first lane of a comparison's result that holds true, 16 when none does.
template <typename Mask>
size_t FirstLane(Mask mask) {
  static_assert(sizeof(Mask) == 16);
  uint64_t halves[2];
  std::memcpy(halves, &mask, 16);
  if (halves[0] != 0) return static_cast<size_t>(std::countr_zero(halves[0])) / 8;
  if (halves[1] != 0) return 8 + static_cast<size_t>(std::countr_zero(halves[1])) / 8;
  return 16;
}
