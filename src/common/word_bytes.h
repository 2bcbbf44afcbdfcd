// Text eight bytes at a time: a word read from memory, and per-byte tests
// on it that mark a byte by setting its bit 7. The tests cannot borrow
// across bytes, since each is done on seven bits with the eighth set aside.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace torvin {

inline constexpr uint64_t kOnes = 0x0101010101010101u;
inline constexpr uint64_t kHighs = 0x8080808080808080u;
inline constexpr uint64_t kLows = 0x7F7F7F7F7F7F7F7Fu;

// The 8 bytes at `in`, in memory order.
inline uint64_t load_word(const void* in) {
  uint64_t w;
  std::memcpy(&w, in, 8);
  return w;
}

// Bit 7 set in each byte of `w` that is 0, exactly.
inline uint64_t zero_bytes(uint64_t w) { return ~(((w & kLows) + kLows) | w | kLows); }

// Bit 7 set in each byte of `w` that equals `c`, exactly.
inline uint64_t bytes_equal(uint64_t w, unsigned char c) { return zero_bytes(w ^ (c * kOnes)); }

// The index, in memory order, of the first byte marked in `marks`; 8 when
// none is.
inline size_t first_marked(uint64_t marks) {
  if (marks == 0) return 8;
  if constexpr (std::endian::native == std::endian::little)
    return static_cast<size_t>(std::countr_zero(marks)) / 8;
  else
    return static_cast<size_t>(std::countl_zero(marks)) / 8;
}

// The first `n` bytes (0 to 8) of `w` in memory order kept, the others 0.
inline uint64_t first_bytes(uint64_t w, size_t n) {
  if (n >= 8) return w;
  if (n == 0) return 0;
  if constexpr (std::endian::native == std::endian::little)
    return w & (~uint64_t{0} >> (64 - 8 * n));
  else
    return w & (~uint64_t{0} << (64 - 8 * n));
}

}  // namespace torvin
