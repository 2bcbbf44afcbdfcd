// Micro-benchmarks of the wildcard matcher and the filter evaluation:
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/filter_bench
#include <benchmark/benchmark.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filter/filter_compile.h"
#include "filter/filter_eval.h"
#include "filter/wildcard.h"
#include "message_maker.h"

namespace {

// Many "*" runs against a text they cannot match: the abort outcome keeps
// this near text length x pattern length.
void BM_StarsThatFail(benchmark::State& state) {
  const std::string text(61, 'A');
  std::string pattern;
  for (int64_t i = 0; i < state.range(0); ++i) pattern += "*A";
  pattern += "*B";
  for (auto _ : state) benchmark::DoNotOptimize(torvin::wildcard_match(text.c_str(), pattern.c_str()));
}
BENCHMARK(BM_StarsThatFail)->Arg(1)->Arg(8)->Arg(30);

void BM_TypicalPattern(benchmark::State& state) {
  const char* text = "WEEKLY PACKET NET, THURSDAY 19:00 LOCAL";
  for (auto _ : state) benchmark::DoNotOptimize(torvin::wildcard_match(text, "*[NT]ET*19:??*"));
}
BENCHMARK(BM_TypicalPattern);

std::array<unsigned char, torvin::dirmes::kRecordSize> bulletin() {
  std::array<unsigned char, torvin::dirmes::kRecordSize> r{};
  auto put = [&](size_t at, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) r[at + i] = static_cast<unsigned char>(s[i]);
  };
  r[torvin::dirmes::kType] = 'B';
  put(torvin::dirmes::kTo, "KEPS");
  put(torvin::dirmes::kVia, "AMSAT.WW");
  put(torvin::dirmes::kFrom, "Q5RST");
  put(torvin::dirmes::kBid, "4102_Q9BBS");
  put(torvin::dirmes::kTitle, "2Line Orbital Elements 349.AMSAT");
  return r;
}

// A bulletin that no line decides on, so every line is tried.
void BM_FilterAccepts(benchmark::State& state) {
  torvin::FilterSet set;
  for (int64_t i = 0; i < state.range(0); ++i) {
    std::string line =
        "- > X" + std::to_string(i) + "* @ EU < Z" + std::to_string(i) + "* s *SALE" + std::to_string(i) + "*\n";
    torvin::compile_filter_line(set, line.data());
  }
  torvin::MessageView view;
  const auto record = bulletin();
  const torvin::FilterPlan plan(set);
  for (auto _ : state) benchmark::DoNotOptimize(torvin::filter_accepts(plan, view, torvin::DirRecord(record.data())));
}
BENCHMARK(BM_FilterAccepts)->Arg(0)->Arg(1)->Arg(21)->Arg(499);

// The filter section of the benchmark hosts, one filter line a line.
torvin::FilterSet host_filter() {
  torvin::FilterSet set;
  std::ifstream in(TORVIN_HOST_FILTER);
  std::string line;
  while (std::getline(in, line)) {
    line += '\n';
    torvin::compile_filter_line(set, line.data());
  }
  return set;
}

// The host's 21 filter lines (or none, range 0) over a run of generated
// messages, as the listing meets them; the rate is per message.
void BM_FilterAcceptsHost(benchmark::State& state) {
  const torvin::FilterSet set = state.range(0) ? host_filter() : torvin::FilterSet{};
  if (state.range(0) && set.count() != 21) {
    state.SkipWithError("the host filter did not compile to 21 lines");
    return;
  }
  std::vector<torvin::bench::RecordBytes> records;
  records.reserve(4096);
  torvin::bench::MessageMaker maker(7);
  for (int32_t i = 0; i < 4096; ++i) records.push_back(maker.make(torvin::bench::kFirstNumber + i));
  torvin::MessageView view;
  const torvin::FilterPlan plan(set);
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(torvin::filter_accepts(plan, view, torvin::DirRecord(records[next].data())));
    next = (next + 1) % records.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterAcceptsHost)->Arg(0)->Arg(21);

}  // namespace

BENCHMARK_MAIN();
