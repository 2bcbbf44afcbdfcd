#include "common/dir_record.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string_view>

namespace torvin {
namespace {

// A text field as its rule reads it, a byte at a time: up to its first NUL
// or its field's end, whichever comes first, cut to `most` characters.
std::string_view plain_text(const std::array<unsigned char, dirmes::kRecordSize>& r, size_t offset, size_t width,
                            size_t most) {
  const char* start = reinterpret_cast<const char*>(r.data() + offset);
  size_t length = 0;
  while (length < width && length < most && start[length] != '\0') ++length;
  return {start, length};
}

// Records of random bytes with a NUL at every place of each field, none at
// all, or several; the bytes around a field never count.
TEST(DirRecord, EachTextFieldEndsAtItsFirstNulOrItsFieldsEnd) {
  std::mt19937 rng(20261226);
  for (int round = 0; round < 20000; ++round) {
    std::array<unsigned char, dirmes::kRecordSize> r{};
    for (unsigned char& b : r) b = static_cast<unsigned char>(1 + rng() % 255);
    for (int nuls = static_cast<int>(rng() % 4); nuls > 0; --nuls) r[rng() % r.size()] = 0;
    // Now and then a field with its NUL at a place of its own choosing.
    const size_t place = round % 64;
    if (place < dirmes::kTitleWidth) r[dirmes::kTitle + place] = 0;
    const DirRecord record(r.data());
    ASSERT_EQ(record.via(), plain_text(r, dirmes::kVia, dirmes::kViaWidth, SIZE_MAX)) << round;
    ASSERT_EQ(record.from(), plain_text(r, dirmes::kFrom, dirmes::kFromWidth, SIZE_MAX)) << round;
    ASSERT_EQ(record.to(), plain_text(r, dirmes::kTo, dirmes::kToWidth, SIZE_MAX)) << round;
    ASSERT_EQ(record.bid(), plain_text(r, dirmes::kBid, dirmes::kBidWidth, SIZE_MAX)) << round;
    ASSERT_EQ(record.title(), plain_text(r, dirmes::kTitle, dirmes::kTitleWidth, SIZE_MAX)) << round;
    for (size_t most = 0; most <= dirmes::kTitleWidth + 2; ++most)
      ASSERT_EQ(record.title(most), plain_text(r, dirmes::kTitle, dirmes::kTitleWidth, most)) << round;
  }
}

}  // namespace
}  // namespace torvin
