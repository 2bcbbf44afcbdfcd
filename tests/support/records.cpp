/*
 * Builds binary records by writing fields at fixed offsets over a prefilled string.
 */
#include "support/records.h"

namespace torvin::test {
namespace {

void put_text(std::string& rec, size_t offset, size_t width, const std::string& text) {
  for (size_t i = 0; i < width && i < text.size(); ++i) rec[offset + i] = text[i];
  // A short text gets one NUL; the rest of its field keeps the filler.
  if (text.size() < width) rec[offset + text.size()] = '\0';
}

void put_le32(std::string& rec, size_t offset, int32_t value) {
  auto u = static_cast<uint32_t>(value);
  // Low byte first: 258 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) rec[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Msg::bytes() const {
  // No field below covers bytes 10-13, 151-165 and 170-193, so they keep the filler.
  std::string rec(194, static_cast<char>(filler));
  rec[0] = type;
  rec[1] = status;
  put_le32(rec, 2, number);
  put_le32(rec, 6, size);
  put_text(rec, 14, 7, origin);
  if (origin.empty()) rec[14] = '\0';
  put_text(rec, 21, 41, via);
  put_text(rec, 62, 7, from);
  put_text(rec, 69, 7, to);
  put_text(rec, 76, 13, bid);
  put_text(rec, 89, 61, title);
  rec[150] = static_cast<char>(attributes);
  put_le32(rec, 166, date);
  return rec;
}

std::string dirmes(const std::vector<Msg>& messages) {
  // As long as a message, so message i starts at 194 * (i + 1).
  std::string file(194, 'H');  // the host's own header record
  for (const Msg& m : messages) file += m.bytes();
  return file;
}

std::string bookmark(const std::string& callsign, int32_t next_number) {
  std::string rec(12, '\0');
  // Eight or more characters fill bytes 0-7, leaving no NUL.
  for (size_t i = 0; i < 8 && i < callsign.size(); ++i) rec[i] = callsign[i];
  put_le32(rec, 8, next_number);
  return rec;
}

}  // namespace torvin::test
