#include "listing/listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "filter/filter_eval.h"
#include "support/records.h"

namespace torvin {
namespace {

TEST(NextChunk, ReadsFiftyRecordsBackwardsThenTheRest) {
  auto chunks_of = [](int64_t messages) {
    std::vector<std::pair<int64_t, int64_t>> seen;  // first record, records
    int64_t last = (messages + 1) * 194;
    for (;;) {
      const Chunk c = next_chunk(last);
      seen.emplace_back(c.start / 194, c.records);
      last = c.start;
      if (c.final || c.records == 0) break;
    }
    return seen;
  };
  using V = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(chunks_of(0), (V{{1, 0}}));
  EXPECT_EQ(chunks_of(1), (V{{1, 1}}));
  EXPECT_EQ(chunks_of(49), (V{{1, 49}}));
  EXPECT_EQ(chunks_of(50), (V{{1, 50}, {1, 0}}));
  EXPECT_EQ(chunks_of(51), (V{{2, 50}, {1, 1}}));
  EXPECT_EQ(chunks_of(120), (V{{71, 50}, {21, 50}, {1, 20}}));
  // Shorter than the header record: a final chunk without records.
  EXPECT_EQ(next_chunk(100).records, 0);
  EXPECT_EQ(next_chunk(0).records, 0);
}

std::array<unsigned char, dirmes::kRecordSize> random_record(std::mt19937& rng) {
  std::array<unsigned char, dirmes::kRecordSize> r{};
  std::uniform_int_distribution<int> byte(0, 255);
  for (auto& b : r) b = static_cast<unsigned char>(byte(rng));
  // Texts that are mostly printable, with NULs in random places.
  // Texts of random length with a NUL after them, mostly printable, now and
  // then with control bytes and bytes from 0x80 up.
  const bool wild = rng() % 4 == 0;
  auto text = [&](size_t at, size_t width) {
    std::uniform_int_distribution<size_t> len(0, width);
    const size_t n = len(rng);
    for (size_t i = 0; i < width; ++i) {
      const int lo = wild ? 1 : 32, hi = wild ? 255 : 126;
      r[at + i] = i < n ? static_cast<unsigned char>(std::uniform_int_distribution<int>(lo, hi)(rng)) : 0;
    }
  };
  text(dirmes::kTo, dirmes::kToWidth);
  text(dirmes::kFrom, dirmes::kFromWidth);
  text(dirmes::kVia, 10);
  if (rng() % 3 == 0) r[dirmes::kVia + std::uniform_int_distribution<size_t>(0, 8)(rng)] = '.';
  text(dirmes::kTitle, dirmes::kTitleWidth);
  r[dirmes::kType] = static_cast<unsigned char>(std::uniform_int_distribution<int>(wild ? 1 : 33, 126)(rng));
  return r;
}

// Control bytes from a record are listed as ".".
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
  return out;
}

// The line as the C library formats it from the listing's template.
std::string reference_line(const DirRecord& r, int linelen, const char* date) {
  char format[80];
  (void)std::snprintf(format, sizeof format, "%%6ld %%c %%5ld %%-6s%%s%%-6s %%-6s %%s %%s%%s %%.%ds\n", linelen - 46);
  std::string via(r.via().substr(0, 6));
  via = via.substr(0, via.find('.'));
  via = shown(via);
  const std::string to = shown(r.to()), from = shown(r.from()), title = shown(r.title());
  const char raw_type = r.type();
  const char type = shown(std::string_view(&raw_type, 1))[0];
  char line[400];
  (void)std::snprintf(line, sizeof line, format, static_cast<long>(r.number()), type, static_cast<long>(r.size()),
                      to.c_str(), via.empty() ? " " : "@", via.c_str(), from.c_str(), date,
                      (r.attributes() & 1) ? "D" : " ", r.origin() == 0 ? "L" : " ", title.c_str());
  return line;
}

// Every line length, each with records of every kind: numbers from one
// digit to the widest negative ones, titles from empty to filling their
// whole field without a NUL.
TEST(FormatListingLine, AgreesWithTheTemplate) {
  std::mt19937 rng(20261222);
  for (int linelen = 46; linelen <= 200; ++linelen) {
    for (int i = 0; i < 60; ++i) {
      auto bytes = random_record(rng);
      if (i % 3 == 0)
        for (size_t k = 0; k < dirmes::kTitleWidth; ++k)
          bytes[dirmes::kTitle + k] = static_cast<unsigned char>(' ' + rng() % 95);
      if (i % 4 == 0) {
        // Short numbers: random bytes are nearly always ten digits wide.
        const auto number = static_cast<uint32_t>(rng() % 100000), size = static_cast<uint32_t>(rng() % 1000);
        for (int k = 0; k < 4; ++k) {
          bytes[dirmes::kNumber + k] = static_cast<unsigned char>(number >> (8 * k));
          bytes[dirmes::kSize + k] = static_cast<unsigned char>(size >> (8 * k));
        }
      }
      const DirRecord record(bytes.data());
      char line[kMaxListingLine];
      const size_t n = format_listing_line(line, record, linelen - 46, "261222");
      ASSERT_EQ(std::string(line, n), reference_line(record, linelen, "261222"))
          << "line length " << linelen << " record " << i;
    }
  }
}

TEST(FormatListingLine, FillsTheColumns) {
  test::Msg m;
  m.number = 4711;
  m.size = 1234;
  m.to = "KEPS";
  m.via = "AMSATNET.WW";
  m.from = "Q1ABC";
  m.title =
      "Two line\telements\x7f"
      "for week 51 and a good deal more";
  m.attributes = 0xFE;  // bit 0 clear
  const std::string bytes = m.bytes();
  const DirRecord record(reinterpret_cast<const unsigned char*>(bytes.data()));
  char line[kMaxListingLine];
  EXPECT_EQ(std::string(line, format_listing_line(line, record, 32, "261222")),
            "  4711 B  1234 KEPS  @AMSATN Q1ABC  261222  L Two line.elements.for week 51 an\n");
  EXPECT_EQ(std::string(line, format_listing_line(line, record, 0, "261222")),
            "  4711 B  1234 KEPS  @AMSATN Q1ABC  261222  L \n");
}

TEST(LocalDates, UseTheLocalCalendarDate) {
  LocalDates dates;
  EXPECT_STREQ(dates.format(0), "700101");
  EXPECT_STREQ(dates.format(-1), "691231");
  EXPECT_STREQ(dates.format(1797897600), "261222");  // 2026-12-22 00:00:00 UTC
}

// The date of `seconds` converted on its own.
std::string plain_local_date(int32_t seconds) {
  const std::time_t t = seconds;
  std::tm local{};
  char date[7] = "??????";
  if (::localtime_r(&t, &local) != nullptr) (void)std::strftime(date, sizeof date, "%y%m%d", &local);
  return date;
}

// The day cache gives what a conversion of each date gives, also around
// the changes of a daylight-saving zone and with dates in any order.
TEST(LocalDates, AgreeWithAConversionOfEachDate) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  for (const char* zone : {"UTC", "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3", "<-0330>3:30"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    LocalDates dates;
    std::mt19937 rng(7);
    // 2026-03-27 to 2026-04-08 and 2026-11-02 back to 2026-10-20, by half hours
    // and at random, both ways.
    std::vector<int32_t> times;
    for (int32_t t = 1774569600; t < 1775606400; t += 1800) times.push_back(t);
    for (int32_t t = 1793577600; t > 1792454400; t -= 1799) times.push_back(t);
    for (int i = 0; i < 2000; ++i) times.push_back(static_cast<int32_t>(rng() % 2000000000u));
    for (const int32_t t : times) {
      ASSERT_EQ(dates.format(t), plain_local_date(t)) << zone << " at " << t;
    }
  }
  if (saved)
    ::setenv("TZ", before.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// A directory whose size is larger than what can be read, as when the
// file shrinks under the scan, ends the run with a read error.
TEST(ScanDirectory, ReportsAChunkReadShort) {
  char path[] = "/tmp/torvin-listing-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string header(194, 'H');
  ASSERT_EQ(::write(fd, header.data(), header.size()), 194);
  char import_path[] = "/tmp/torvin-import-XXXXXX";
  const int import_fd = mkstemp(import_path);
  ASSERT_GE(import_fd, 0);
  ::close(import_fd);

  ImportFile out(import_path);
  RequestOptions options;
  FilterSet filters;
  MessageView view;
  const std::string dirmes_path = "dirmes.sys";
  const std::string sender = "Q1ABC";
  const ListingRequest request{dirmes_path, sender, 0, options, filters, view};
  std::vector<unsigned char> buffer(kChunkBytes);
  try {
    scan_directory(out, request, fd, int64_t{3} * 194, buffer.data());
    ADD_FAILURE() << "no error";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.line(), "Error reading dirmes.sys: #5\n");
  }
  ::close(fd);
  ::unlink(path);
  ::unlink(import_path);
}

}  // namespace
}  // namespace torvin
