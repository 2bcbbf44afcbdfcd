/*
 * Moves messages between three forms: tab-separated text, the Message struct and the fixed-size
 * directory record. Text enters through set_field, which converts characters, numbers and dates
 * but stores plain texts unjudged; check_message judges those afterwards. encode_message depends
 * on that check having passed, because it copies each text at its full length. decode_message goes
 * the other way, through DirRecord's accessors.
 */
#include "host/message.h"

#include <cstring>

#include "common/little_endian.h"
#include "host/command_line.h"

namespace torvin::host {
namespace {

// Copies the whole text whatever the width of its field, so an overlong one would run into the
// next field. It writes no NUL either; the zeros already in `rec` serve as the end.
void put_text(RecordBytes& rec, size_t offset, std::string_view text) {
  std::memcpy(rec.data() + offset, text.data(), text.size());
}

void put_le32(RecordBytes& rec, size_t offset, int32_t value) { store_le32(rec.data() + offset, value); }

char one_character(std::string_view text, std::string_view what) {
  // The size is tested first, so text[0] is not read from an empty text.
  if (text.size() != 1 || text[0] == '\t' || text[0] == '\0')
    throw UsageError(std::string(what) + " must be one character, not \"" + std::string(text) + "\"");
  return text[0];
}

}  // namespace

void check_field(std::string_view text, size_t most, std::string_view what) {
  if (text.size() > most)
    throw UsageError(std::string(what) + " \"" + std::string(text) + "\" is longer than " + std::to_string(most) +
                     " characters");
  // The explicit length 4 matters: without it the set would end at its leading NUL and be empty,
  // and nothing would ever be found.
  if (text.find_first_of(std::string_view("\0\t\n\r", 4)) != std::string_view::npos)
    throw UsageError(std::string(what) + " holds a NUL, tab or line end");
}

void check_message(const Message& m) {
  check_field(m.origin, kMaxOrigin, "origin");
  check_field(m.via, kMaxVia, "via");
  check_field(m.from, kMaxCall, "from");
  check_field(m.to, kMaxCall, "to");
  check_field(m.bid, kMaxBid, "bid");
  check_field(m.title, kMaxTitle, "title");
  if (m.type == '\0' || m.status == '\0') throw UsageError("type and status must not be NUL");
}

RecordBytes encode_message(const Message& m) {
  // Zeroed here because put_text relies on it for the NUL after a short text.
  RecordBytes rec{};
  rec[dirmes::kType] = static_cast<unsigned char>(m.type);
  rec[dirmes::kStatus] = static_cast<unsigned char>(m.status);
  put_le32(rec, dirmes::kNumber, m.number);
  put_le32(rec, dirmes::kSize, m.size);
  put_text(rec, dirmes::kOrigin, m.origin);
  put_text(rec, dirmes::kVia, m.via);
  put_text(rec, dirmes::kFrom, m.from);
  put_text(rec, dirmes::kTo, m.to);
  put_text(rec, dirmes::kBid, m.bid);
  put_text(rec, dirmes::kTitle, m.title);
  rec[dirmes::kAttributes] = m.attributes;
  put_le32(rec, dirmes::kDate, m.date);
  return rec;
}

Message decode_message(const DirRecord& record) {
  Message m;
  m.type = record.type();
  m.status = record.status();
  m.number = record.number();
  m.size = record.size();
  const char* origin = reinterpret_cast<const char*>(record.bytes() + dirmes::kOrigin);
  // Bounded by the field's width, so an origin without a NUL is not read on into the bytes that
  // follow.
  m.origin.assign(origin, strnlen(origin, dirmes::kOriginWidth));
  m.via = record.via();
  m.from = record.from();
  m.to = record.to();
  m.bid = record.bid();
  m.title = record.title();
  m.attributes = record.attributes();
  m.date = record.date();
  return m;
}

void set_field(Message& m, size_t field, std::string_view text, std::string_view what) {
  switch (field) {
    case 0:
      m.type = one_character(text, what);
      break;
    case 1:
      m.status = one_character(text, what);
      break;
    case 2:
      m.to = text;
      break;
    case 3:
      m.via = text;
      break;
    case 4:
      m.from = text;
      break;
    case 5:
      // An empty column keeps the default, so this word is how a line clears an origin that the
      // defaults set.
      m.origin = text == "local" ? std::string_view() : text;
      break;
    case 6:
      m.bid = text;
      break;
    case 7:
      m.title = text;
      break;
    case 8:
      m.size = parse_int32(text, what);
      break;
    case 9:
      m.date = parse_date(text, what);
      break;
    case 10: {
      // Read as 32 bits and then ranged, because the cast alone would turn 256 into 0 and -1 into
      // 255.
      const int32_t a = parse_int32(text, what);
      if (a < 0 || a > 255) throw UsageError(std::string(what) + " must be 0 to 255");
      m.attributes = static_cast<uint8_t>(a);
      break;
    }
  }
}

Message parse_message_line(std::string_view line, const Message& defaults) {
  std::vector<std::string_view> columns;
  for (;;) {
    const size_t tab = line.find('\t');
    // Without a further tab, substr takes the rest. An empty line thus gives one empty column, and
    // "a\t" gives two.
    columns.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  constexpr size_t kColumns = std::size(kFieldNames);
  if (columns.size() > kColumns)
    throw UsageError("a message line has at most " + std::to_string(kColumns) +
                     " tab-separated columns, this one has " + std::to_string(columns.size()));
  Message m = defaults;
  // The column's position is both the index into kFieldNames and the case in set_field, so the two
  // must keep the same order.
  for (size_t i = 0; i < columns.size(); ++i)
    if (!columns[i].empty()) set_field(m, i, columns[i], kFieldNames[i]);
  check_message(m);
  return m;
}

}  // namespace torvin::host
