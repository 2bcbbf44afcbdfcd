// The 32-bit little-endian two's complement integers of the host's record
// files, read and written byte by byte whatever the machine's own order.
#pragma once

#include <cstdint>

namespace torvin {

inline int32_t load_le32(const unsigned char* p) {
  const uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  return static_cast<int32_t>(u);
}

inline void store_le32(unsigned char* p, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

}  // namespace torvin
