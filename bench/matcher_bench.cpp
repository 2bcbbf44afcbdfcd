// The wildcard matcher beside the C library's fnmatch(3) (flags 0, the C
// locale) on one table of patterns that both read alike, and on the family
// (*A)^k*B against 100 "A"s, which a matcher that backtracks naively takes
// exponential time on.
#include <benchmark/benchmark.h>
#include <fnmatch.h>

#include <string>
#include <vector>

#include "filter/wildcard.h"

namespace {

struct Case {
  const char* pattern;
  const char* text;
};

// Texts as the filter sees them: callsigns, routing addresses, bulletin
// identifiers and titles in capitals.
constexpr Case kTable[] = {
    // literals
    {"ALL", "ALL"},
    {"KEPS", "ALL"},
    {"4102_Q9BBS", "4102_Q9BBS"},
    {"Q1TST", "Q1TSU"},
    // "?"
    {"Q?TST", "Q1TST"},
    {"??", "WX"},
    {"Q?A?C", "Q5ABD"},
    {"??????", "AMSAT"},
    // runs of "*"
    {"*", "WEEKLY PACKET NET THURSDAY"},
    {"*SALE*", "FT-817 FOR SALE, CHEAP"},
    {"*SALE*", "2LINE ORBITAL ELEMENTS 349.AMSAT"},
    {"*FOR*SALE*", "ANTENNA FOR THE 2M REPEATER, NOT FOR SALE"},
    {"**TEST**", "PLEASE IGNORE: TEST 3"},
    {"SATS*", "SATS.E"},
    {"*_Q9*", "4711_Q2BBSAB"},
    {"*PING*", "SOLAR FLUX FORECAST AND K-INDEX FOR THE WEEK AHEAD, 19:00 LOCAL"},
    {"*A*B*C*", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB"},
    {"Q1*", "Q1ABC"},
    // classes: ASCII members and increasing ranges
    {"Q[0-9]X*", "Q5XYZ"},
    {"Q[5-8]??", "Q4ABC"},
    {"*[0-9][0-9][0-9]*", "CONTEST RESULTS 2026, ROUND 3"},
    {"*[0-9][0-9][0-9]*", "WEEKLY NET TONIGHT"},
    {"[A-CX-Z]*", "XYZZY"},
    {"[0-9A-F][0-9A-F]", "7E"},
    {"[ABC][ABC]", "AD"},
    {"[^0-9]*", "KEPS"},
    {"[^A-Z]*", "KEPS"},
    // "]" or "-" first
    {"[]A]*", "]ABC"},
    {"[-X]Y", "-Y"},
    {"[^]A]*", "BCD"},
    {"[^-]*", "-BCD"},
    {"[]-]", "Q"},
    // backslash outside classes
    {"\\*SALE\\*", "*SALE*"},
    {"Q\\1TST", "Q1TST"},
    {"*\\?", "ANYONE QRV?"},
    {"*\\[*", "NO BRACKET HERE"},
};

bool torvin_matches(const Case& c) { return torvin::match_pattern(c.text, c.pattern) == torvin::kMatch; }
bool fnmatch_matches(const Case& c) { return ::fnmatch(c.pattern, c.text, 0) == 0; }

// Both matchers must give the same answer on every row, or the comparison
// means nothing.
bool table_agrees(benchmark::State& state) {
  for (const Case& c : kTable) {
    if (torvin_matches(c) != fnmatch_matches(c)) {
      state.SkipWithError((std::string("matchers disagree on ") + c.pattern + " / " + c.text).c_str());
      return false;
    }
  }
  return true;
}

// One iteration runs the whole table; the rate is per match.
void BM_TableTorvin(benchmark::State& state) {
  if (!table_agrees(state)) return;
  for (auto _ : state)
    for (const Case& c : kTable) benchmark::DoNotOptimize(torvin::match_pattern(c.text, c.pattern));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kTable)));
}
BENCHMARK(BM_TableTorvin);

// The form the filter uses: each pattern compiled once, as a filter line's
// patterns are, then matched against the text.
void BM_TableCompiled(benchmark::State& state) {
  if (!table_agrees(state)) return;
  std::vector<torvin::CompiledPattern> compiled;
  compiled.reserve(std::size(kTable));
  for (const Case& c : kTable) {
    compiled.emplace_back(c.pattern);
    if (compiled.back().matches(c.text) != (torvin::match_pattern(c.text, c.pattern) == torvin::kMatch)) {
      state.SkipWithError((std::string("compiled pattern differs on ") + c.pattern + " / " + c.text).c_str());
      return;
    }
  }
  for (auto _ : state)
    for (size_t i = 0; i < std::size(kTable); ++i) benchmark::DoNotOptimize(compiled[i].matches(kTable[i].text));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kTable)));
}
BENCHMARK(BM_TableCompiled);

void BM_TableFnmatch(benchmark::State& state) {
  if (!table_agrees(state)) return;
  for (auto _ : state)
    for (const Case& c : kTable) benchmark::DoNotOptimize(::fnmatch(c.pattern, c.text, 0));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(std::size(kTable)));
}
BENCHMARK(BM_TableFnmatch);

// (*A)^k*B against 100 "A"s: never a match, and flat in k.
void BM_StarFamily(benchmark::State& state) {
  const std::string text(100, 'A');
  std::string pattern;
  for (int64_t i = 0; i < state.range(0); ++i) pattern += "*A";
  pattern += "*B";
  for (auto _ : state) benchmark::DoNotOptimize(torvin::match_pattern(text.c_str(), pattern.c_str()));
}
BENCHMARK(BM_StarFamily)->DenseRange(1, 30);

void BM_StarFamilyCompiled(benchmark::State& state) {
  const std::string text(100, 'A');
  std::string pattern;
  for (int64_t i = 0; i < state.range(0); ++i) pattern += "*A";
  pattern += "*B";
  const torvin::CompiledPattern compiled(pattern.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(compiled.matches(text));
}
BENCHMARK(BM_StarFamilyCompiled)->DenseRange(1, 30);

}  // namespace

BENCHMARK_MAIN();
