// Realistic message records for the benchmarks, made with the record
// layout of the host's message directory. The same seed gives the same
// records on every machine.
//
// About 80 % bulletins and 20 % personal messages (some to or from the
// test user Q1TST), 3 % killed or archived, callsigns of 4 to 6
// characters, the common bulletin addressees and routing addresses,
// bulletin identifiers of 12 characters, titles of 10 to 61 characters
// (some fill their field with no NUL), the "D" flag on about 10 %, about
// 30 % entered locally, and dates that grow with the number.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/dir_record.h"

namespace torvin::bench {

inline constexpr const char* kTestUser = "Q1TST";
inline constexpr int32_t kFirstNumber = 1000;

using RecordBytes = std::array<unsigned char, dirmes::kRecordSize>;

class MessageMaker {
 public:
  explicit MessageMaker(uint64_t seed) : state_(seed * 0x2545F4914F6CDD1Du + 1) {}

  // Fills `r` with the message numbered `number`; numbers are meant to be
  // made in increasing order, since each one moves the clock on.
  void make(unsigned char* r, int32_t number) {
    std::memset(r, 0, dirmes::kRecordSize);
    const bool bulletin = below(100) < 80;
    r[dirmes::kType] = bulletin ? 'B' : 'P';
    const uint32_t s = below(100);
    r[dirmes::kStatus] = s < 2 ? 'K' : s < 3 ? 'A' : (bulletin ? '$' : 'N');
    store_le32(r + dirmes::kNumber, number);
    store_le32(r + dirmes::kSize, static_cast<int32_t>(200 + below(below(60000) + 1)));
    Text t;
    if (below(100) >= 30) put(r, dirmes::kOrigin, callsign(t.clear()), dirmes::kOriginWidth);

    if (bulletin || below(10) != 0)
      callsign(t.clear());
    else
      t.clear().add(kTestUser);
    put(r, dirmes::kFrom, t, dirmes::kFromWidth);
    if (bulletin) {
      put(r, dirmes::kTo, t.clear().add(pick(kBulletinTo)), dirmes::kToWidth);
      put(r, dirmes::kVia, t.clear().add(pick(kBulletinVia)), dirmes::kViaWidth);
    } else {
      if (below(4) == 0)
        t.clear().add(kTestUser);
      else
        callsign(t.clear());
      put(r, dirmes::kTo, t, dirmes::kToWidth);
      put(r, dirmes::kVia, callsign(t.clear()).add(pick(kHomeSuffix)), dirmes::kViaWidth);
    }
    t.clear().number(static_cast<uint32_t>(number) % 100000).add("_");
    callsign(t);
    while (t.size < 12) t.put(static_cast<char>('A' + below(26)));
    t.size = 12;
    put(r, dirmes::kBid, t, dirmes::kBidWidth);
    put(r, dirmes::kTitle, title(t.clear()), dirmes::kTitleWidth);
    if (below(10) == 0) r[dirmes::kAttributes] = 1;
    clock_ += 10 + below(60);
    store_le32(r + dirmes::kDate, static_cast<int32_t>(clock_));
  }

  RecordBytes make(int32_t number) {
    RecordBytes r;
    make(r.data(), number);
    return r;
  }

 private:
  static constexpr std::string_view kBulletinTo[] = {"ALL",   "ALL",  "ALL", "ALL",    "KEPS", "WX",    "WX",
                                                     "SALE",  "INFO", "DX",  "DX",     "NEWS", "AMSAT", "PACKET",
                                                     "LINUX", "TEST", "QST", "CONTST", "HELP", "QSL"};
  static constexpr std::string_view kBulletinVia[] = {
      "WW",     "WW",     "WW",     "EU", "EU",       "EU",     "FRA.EU",      "FRA.EU", "SATS.EU",
      "ITA.EU", "DEU.EU", "GBR.EU", "NA", "AMSAT.WW", "EUROPE", "DXCLUSTR.WW", ""};
  static constexpr std::string_view kHomeSuffix[] = {".FRA.EU", ".#75.FRA.EU", ".DEU.EU", ".GBR.EU",
                                                     ".ITA.EU", ".USA.NA",     ""};
  static constexpr std::string_view kWords[] = {
      "Weekly",   "net",    "QSL",     "info",    "for",     "SALE",    "FT-817", "antenna",  "Orbital",
      "Elements", "AMSAT",  "DX",      "news",    "Contest", "results", "Packet", "node",     "update",
      "linux",    "kernel", "meeting", "tonight", "19:00",   "local",   "2m",     "70cm",     "repeater",
      "down",     "PING",   "test",    "please",  "ignore",  "Solar",   "flux",   "forecast", "K-index",
      "QRV",      "from",   "island",  "IOTA",    "wanted",  "cheap",   "HF",     "rig"};

  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(((next() >> 32) * n) >> 32); }
  template <size_t N>
  std::string_view pick(const std::string_view (&table)[N]) {
    return table[below(N)];
  }

  // A short text under construction; longer texts are cut.
  struct Text {
    char bytes[80] = {};
    size_t size = 0;
    Text& clear() {
      size = 0;
      return *this;
    }
    void put(char c) {
      if (size < sizeof bytes) bytes[size++] = c;
    }
    Text& add(std::string_view s) {
      for (char c : s) put(c);
      return *this;
    }
    Text& number(uint32_t v) {
      char digits[10];
      size_t n = 0;
      do digits[n++] = static_cast<char>('0' + v % 10);
      while ((v /= 10) != 0);
      while (n > 0) put(digits[--n]);
      return *this;
    }
  };

  Text& callsign(Text& t) {
    t.put('Q');
    t.put(static_cast<char>('0' + below(10)));
    const uint32_t letters = 2 + below(3);
    for (uint32_t i = 0; i < letters; ++i) t.put(static_cast<char>('A' + below(26)));
    return t;
  }

  Text& title(Text& t) {
    const uint32_t want = 10 + below(52);
    while (t.size < want) {
      if (t.size != 0) t.put(' ');
      t.add(kWords[below(std::size(kWords))]);
      if (below(6) == 0) t.add(" ").number(below(1000));
    }
    // One title in eight fills its field and has no NUL.
    if (below(8) == 0)
      while (t.size < dirmes::kTitleWidth) t.put('.');
    return t;
  }

  static void put(unsigned char* r, size_t at, const Text& t, size_t width) {
    std::memcpy(r + at, t.bytes, std::min(t.size, width));
  }

  uint64_t state_;
  int64_t clock_ = 1577836800;  // 2020-01-01 00:00:00 UTC
};

}  // namespace torvin::bench
