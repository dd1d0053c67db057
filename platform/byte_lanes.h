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

// One bit a lane of a comparison's result, lane 0 the lowest: SSE2's byte mask where there is
// one, else the top bit of each byte gathered by a multiply.
template <typename Mask>
uint32_t LaneBits(Mask mask) {
  static_assert(sizeof(Mask) == 16);
#if defined(__SSE2__)
  using Chars16 = char __attribute__((vector_size(16)));
  return static_cast<uint32_t>(__builtin_ia32_pmovmskb128(reinterpret_cast<Chars16>(mask)));
#else
  uint64_t halves[2];
  std::memcpy(halves, &mask, 16);
  auto gather = [](uint64_t h) {
    return static_cast<uint32_t>(((h & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56);
  };
  return gather(halves[0]) | gather(halves[1]) << 8;
#endif
}

// The first lane of a comparison's result that holds true, 16 when none does.
template <typename Mask>
size_t FirstLane(Mask mask) {
  return static_cast<size_t>(std::countr_zero(LaneBits(mask) | 0x10000u));
}
