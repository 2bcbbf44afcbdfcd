#include "common/append_mark.h"

#include <charconv>
#include <cstdio>

namespace torvin {
namespace {

constexpr std::string_view kFirstLine = "TORVIN mark 2\n";
constexpr size_t kTailWidth = 2 * AppendMark::kTailMax;
constexpr char kHex[] = "0123456789abcdef";

std::string hex(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    text += kHex[u >> 4];
    text += kHex[u & 15];
  }
  return text;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string number20(int64_t value) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%020lld", static_cast<long long>(value));
  return text;
}

// Reads the mark's text from its start, piece by piece; any piece that is
// not there as expected fails the whole reading.
class Reader {
 public:
  explicit Reader(std::string_view text) : rest_(text) {}

  bool word(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }
  template <typename Number>
  bool number(Number& value) {
    const auto [next, ec] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), value);
    if (ec != std::errc() || next == rest_.data()) return false;
    rest_.remove_prefix(static_cast<size_t>(next - rest_.data()));
    return true;
  }
  // Hex digits up to `stop` (padded with "-" to `width` characters when
  // width is not 0), at most `max` bytes.
  bool bytes(std::string& out, size_t max, size_t width) {
    out.clear();
    size_t i = 0;
    while (i + 1 < rest_.size() && hex_digit(rest_[i]) >= 0 && hex_digit(rest_[i + 1]) >= 0) {
      out += static_cast<char>(hex_digit(rest_[i]) * 16 + hex_digit(rest_[i + 1]));
      i += 2;
    }
    if (out.size() > max) return false;
    if (width != 0) {
      for (; i < width; ++i)
        if (i >= rest_.size() || rest_[i] != '-') return false;
      if (i != width) return false;
    }
    rest_.remove_prefix(i);
    return true;
  }
  bool done() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::string AppendMark::text() const {
  auto tail = [](const std::string& bytes) {
    std::string text = hex(bytes);
    text.resize(kTailWidth, '-');
    return text;
  };
  std::string text(kFirstLine);
  text += "file " + std::to_string(device) + " " + std::to_string(inode) + " " + number20(start) + "\n";
  text += "head " + hex(head) + "\n";
  text += "done " + number20(done_end) + " " + tail(done_tail) + "\n";
  text += "next " + number20(next_end) + " " + tail(next_tail) + "\n";
  return text;
}

std::optional<AppendMark> AppendMark::parse(std::string_view text) {
  AppendMark mark;
  Reader r(text);
  const bool ok = r.word(kFirstLine) && r.word("file ") && r.number(mark.device) && r.word(" ") &&
                  r.number(mark.inode) && r.word(" ") && r.number(mark.start) && r.word("\nhead ") &&
                  r.bytes(mark.head, kHeadMax, 0) && r.word("\ndone ") && r.number(mark.done_end) && r.word(" ") &&
                  r.bytes(mark.done_tail, kTailMax, kTailWidth) && r.word("\nnext ") && r.number(mark.next_end) &&
                  r.word(" ") && r.bytes(mark.next_tail, kTailMax, kTailWidth) && r.word("\n") && r.done();
  // The numbers must describe bytes that follow one another.
  if (!ok || mark.start < 0 || mark.done_end < mark.start || mark.next_end < mark.done_end) return std::nullopt;
  return mark;
}

void AppendMark::advance(std::string_view pending) {
  if (next_end == start && head.empty()) head = pending.substr(0, std::min(pending.size(), kHeadMax));
  done_end = next_end;
  done_tail = next_tail;
  next_end = done_end + static_cast<int64_t>(pending.size());
  std::string joined = done_tail;
  joined.append(pending.substr(pending.size() - std::min(pending.size(), kTailMax)));
  next_tail = joined.substr(joined.size() - std::min(joined.size(), kTailMax));
}

}  // namespace torvin
