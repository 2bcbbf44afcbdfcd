#include "filter/wildcard.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "common/word_bytes.h"

namespace torvin {
namespace {

// Ranges compare characters as signed 8-bit values, so the bytes 0x80 to
// 0xFF lie below every ASCII character.
int8_t rank(char c) { return static_cast<int8_t>(c); }

// Tests `c` against the class whose text starts at `p`, just after its "[".
// Sets `end` to the character after the closing "]", or to the pattern's
// end when the class is not closed.
bool class_accepts(const char* p, char c, const char*& end) {
  bool negated = false;
  if (*p == '^') {
    negated = true;
    ++p;
  }
  bool found = false;
  // The character before a "-". A "-" in the loop below always has one:
  // a "-" right after the opening is a member, taken here.
  char previous = '\0';
  if (*p == ']' || *p == '-') {
    found = (c == *p);
    previous = *p;
    ++p;
  }
  while (*p != '\0' && *p != ']') {
    if (*p == '-' && p[1] != '\0' && p[1] != ']') {
      // The character after the "-" closes this range only; it is no
      // member itself, but it can start the next range.
      if (rank(previous) <= rank(c) && rank(c) <= rank(p[1])) found = true;
      previous = p[1];
      p += 2;
      continue;
    }
    if (*p == c) found = true;
    previous = *p;
    ++p;
  }
  end = (*p == ']') ? p + 1 : p;
  return found != negated;
}

// The `length` bytes at `a` and `b` are the same. Texts and segments are
// short, so a plain loop beats a call.
bool same_bytes(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The first place at or after `from` where `needle` (not empty) lies
// whole in `text`, or npos.
size_t find_bytes(std::string_view text, std::string_view needle, size_t from) {
  const size_t length = needle.size();
  if (text.size() < length) return std::string_view::npos;
  const size_t last = text.size() - length;
  const char* t = text.data();
  const unsigned char first = static_cast<unsigned char>(needle[0]);
  const unsigned char final = static_cast<unsigned char>(needle[length - 1]);
  size_t at = from;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight places at a time: those where both the first and the last byte
    // of the needle fit are tried whole. Both words lie inside the text.
    auto try_eight = [&](size_t place) -> size_t {
      uint64_t marks = bytes_equal(load_word(t + place), first) & bytes_equal(load_word(t + place + length - 1), final);
      while (marks != 0) {
        const size_t k = first_marked(marks);
        if (same_bytes(t + place + k + 1, needle.data() + 1, length - 1)) return place + k;
        marks &= marks - 1;
      }
      return std::string_view::npos;
    };
    for (; at + 7 <= last; at += 8)
      if (const size_t found = try_eight(at); found != std::string_view::npos) return found;
    // The last places: the eight that end at `last`. Those before `at` were
    // tried already and failed, so the first one that fits is still the
    // leftmost.
    if (at <= last && last >= 7 && from + 7 <= last) return try_eight(last - 7);
  }
  for (; at <= last; ++at)
    if (static_cast<unsigned char>(t[at]) == first && same_bytes(t + at + 1, needle.data() + 1, length - 1)) return at;
  return std::string_view::npos;
}

// The step counts of match_pattern: none, or into a counter. The empty
// one is passed in no register, so the plain match runs as if it had no
// counter at all.
struct NoSteps {
  void add(size_t) const {}
};
struct Steps {
  size_t* count;
  void add(size_t n) const { *count += n; }
};

// match_pattern, its steps added to `steps`.
template <class Counter>
int match_from(const char* text, const char* pattern, Counter steps) {
  const char* t = text;
  const char* p = pattern;
  for (;;) {
    if (*p == '\0') return *t == '\0' ? kMatch : kNoMatch;
    if (*t == '\0' && *p != '*') return kAbort;
    if (*p != '*') steps.add(1);
    switch (*p) {
      case '*': {
        while (*p == '*') ++p;
        if (*p == '\0') return kMatch;
        // A try whose first text character differs from a plain pattern
        // character would give kNoMatch at once; it is not made.
        const bool plain = *p != '?' && *p != '[' && *p != '\\';
        for (; *t != '\0'; ++t) {
          steps.add(1);
          if (plain && *t != *p) continue;
          const int result = match_from(t, p, steps);
          if (result != kNoMatch) return result;
        }
        return kAbort;
      }
      case '?':
        ++t;
        ++p;
        break;
      case '[': {
        const char* after = nullptr;
        if (!class_accepts(p + 1, *t, after)) return kNoMatch;
        ++t;
        p = after;
        break;
      }
      case '\\':
        ++p;
        // A final backslash leaves the pattern's end, which no text
        // character equals.
        if (*t != *p) return kNoMatch;
        ++t;
        ++p;
        break;
      default:
        if (*t != *p) return kNoMatch;
        ++t;
        ++p;
        break;
    }
  }
}

}  // namespace

int match_pattern(const char* text, const char* pattern) { return match_from(text, pattern, NoSteps{}); }

int match_pattern(const char* text, const char* pattern, size_t& steps) {
  return match_from(text, pattern, Steps{&steps});
}

int wildcard_match(const char* text, const char* pattern) {
  if (pattern[0] == '*' && pattern[1] == '\0') return 1;
  return match_pattern(text, pattern) == kMatch ? 1 : 0;
}

CompiledPattern::CompiledPattern(const char* pattern) {
  segments_.push_back(Segment{0, 0, true, {}});
  const char* p = pattern;
  while (*p != '\0') {
    if (*p == '*') {
      while (*p == '*') ++p;
      has_star_ = true;
      segments_.push_back(Segment{static_cast<uint32_t>(tests_.size()), 0, true, {}});
      continue;
    }
    // Every test is the set of the characters it takes: one byte, every
    // byte for "?", a class's members, none for a final backslash.
    Members members{};
    bool plain_byte = false;
    unsigned char byte = 0;
    if (*p == '?') {
      members.fill(~uint64_t{0});
      ++p;
    } else if (*p == '[') {
      // The members are the characters that class_accepts takes: the same
      // reading of the class, done once for every byte.
      const char* end = nullptr;
      for (int c = 1; c < 256; ++c)
        if (class_accepts(p + 1, static_cast<char>(c), end)) members[c / 64] |= uint64_t{1} << (c % 64);
      class_accepts(p + 1, 'A', end);
      p = end;
    } else if (*p == '\\' && p[1] == '\0') {
      ++p;
    } else {
      if (*p == '\\') ++p;
      byte = static_cast<unsigned char>(*p);
      members[byte / 64] |= uint64_t{1} << (byte % 64);
      plain_byte = true;
      ++p;
    }
    Segment& segment = segments_.back();
    ++segment.length;
    if (plain_byte) {
      segment.text += static_cast<char>(byte);
    } else {
      segment.plain = false;
    }
    tests_.push_back(members);
  }

  min_length_ = tests_.size();
  max_length_ = has_star_ ? SIZE_MAX : min_length_;
  const Segment& head = segments_.front();
  const Segment& tail = segments_.back();
  bool plain = true;
  for (const Segment& segment : segments_) plain = plain && segment.plain;
  form_ = Form::general;
  if (!plain) return;
  if (!has_star_) {
    form_ = Form::exact;
    literal_ = head.text;
  } else if (segments_.size() == 2 && head.length == 0 && tail.length == 0) {
    form_ = Form::any;
  } else if (segments_.size() == 2 && tail.length == 0) {
    form_ = Form::prefix;
    literal_ = head.text;
  } else if (segments_.size() == 2 && head.length == 0) {
    form_ = Form::suffix;
    literal_ = tail.text;
  } else if (segments_.size() == 3 && head.length == 0 && tail.length == 0) {
    form_ = Form::contains;
    literal_ = segments_[1].text;
  }
  if (form_ != Form::general) {
    // The cheaper forms need only their characters: a large filter keeps
    // no tests it never reads.
    std::vector<Members>().swap(tests_);
    std::vector<Segment>().swap(segments_);
  }
}

bool CompiledPattern::accepts(const Members& test, unsigned char c) { return (test[c / 64] >> (c % 64) & 1) != 0; }

bool CompiledPattern::fits(const Segment& segment, std::string_view text, size_t at) const {
  if (segment.plain) return same_bytes(text.data() + at, segment.text.data(), segment.length);
  for (uint32_t j = 0; j < segment.length; ++j)
    if (!accepts(tests_[segment.first + j], static_cast<unsigned char>(text[at + j]))) return false;
  return true;
}

// The outcome of match_pattern, in the order it would find it:
// - The first segment is compared from the text's start: a character that
//   fails is kNoMatch, a text that ends first is kAbort.
// - After a run of "*", every try of the rest of the pattern at a later
//   place gives kMatch or kAbort, never kNoMatch, so the first place where
//   the next segment fits decides. A place where it cannot fit before the
//   text ends lies after every place where it could fit; finding none is
//   kAbort.
// - A last segment with no "*" after it must end with the text; only the
//   place that many characters before the end can give kMatch, and every
//   other outcome of that run of "*" is kAbort. Since nothing after the
//   first segment gives kNoMatch, that last place may be tested first.
template <bool kCount>
int CompiledPattern::match_general(std::string_view text, size_t* steps) const {
  const size_t n = text.size();
  size_t pos = 0;
  const Segment& head = segments_.front();
  for (uint32_t j = 0; j < head.length; ++j, ++pos) {
    if (pos == n) return kAbort;
    if constexpr (kCount) ++*steps;
    if (!accepts(tests_[head.first + j], static_cast<unsigned char>(text[pos]))) return kNoMatch;
  }
  if (!has_star_) return pos == n ? kMatch : kNoMatch;

  // From here on the outcome is kMatch or kAbort, and kMatch needs the last
  // segment at the text's end: test that first, so that a pattern of many
  // segments that cannot end there costs no search.
  const Segment& tail = segments_.back();
  if constexpr (kCount) ++*steps;
  if (n - pos < tail.length || (tail.length != 0 && !fits(tail, text, n - tail.length))) return kAbort;

  for (size_t k = 1; k + 1 < segments_.size(); ++k) {
    const Segment& segment = segments_[k];
    if (n - pos < segment.length) return kAbort;
    if (segment.plain) {
      const size_t at = find_bytes(text, segment.text, pos);
      if constexpr (kCount) *steps += (at == std::string_view::npos ? n - segment.length : at) - pos + 1;
      if (at == std::string_view::npos) return kAbort;
      pos = at + segment.length;
      continue;
    }
    size_t at = pos;
    const size_t last = n - segment.length;
    while (at <= last && !fits(segment, text, at)) ++at;
    if constexpr (kCount) *steps += (at > last ? last : at) - pos + 1;
    if (at > last) return kAbort;
    pos = at + segment.length;
  }

  if (tail.length == 0) return kMatch;
  // The last segment fits at the end; it must not reach back into the
  // segments before it.
  return n - pos < tail.length ? kAbort : kMatch;
}

bool CompiledPattern::matches(std::string_view text) const {
  const size_t n = text.size();
  const size_t length = literal_.size();
  switch (form_) {
    case Form::any:
      return true;
    case Form::exact:
      return n == length && same_bytes(text.data(), literal_.data(), length);
    case Form::prefix:
      return n >= length && same_bytes(text.data(), literal_.data(), length);
    case Form::suffix:
      return n >= length && same_bytes(text.data() + n - length, literal_.data(), length);
    case Form::contains:
      return find_bytes(text, literal_, 0) != std::string_view::npos;
    case Form::general:
      break;
  }
  // Without "*" the text must have the pattern's length and pass its tests.
  if (!has_star_) return n == segments_.front().length && fits(segments_.front(), text, 0);
  return match_general<false>(text, nullptr) == kMatch;
}

size_t CompiledPattern::steps(std::string_view text) const {
  size_t steps = 0;
  if (form_ == Form::general) match_general<true>(text, &steps);
  return steps;
}

}  // namespace torvin
