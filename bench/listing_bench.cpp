// The listing line of one message: its date and its formatted columns, as
// the scan makes them for every listed message, at line lengths 46, 78
// (the default) and 200; and the test of who may see a message.
#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "listing/listing.h"
#include "message_maker.h"

namespace {

std::vector<torvin::bench::RecordBytes> messages() {
  std::vector<torvin::bench::RecordBytes> records;
  records.reserve(4096);
  torvin::bench::MessageMaker maker(11);
  for (int32_t i = 0; i < 4096; ++i) records.push_back(maker.make(torvin::bench::kFirstNumber + i));
  return records;
}

void BM_ListingLine(benchmark::State& state) {
  const auto records = messages();
  const int title_width = static_cast<int>(state.range(0)) - 46;
  torvin::LocalDates dates;
  char line[torvin::kMaxListingLine + 16];
  size_t next = 0;
  for (auto _ : state) {
    const torvin::DirRecord record(records[next].data());
    benchmark::DoNotOptimize(torvin::format_listing_line(line, record, title_width, dates.format(record.date())));
    benchmark::ClobberMemory();
    next = (next + 1) % records.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListingLine)->Arg(46)->Arg(78)->Arg(200);

// Who may see a message: for a personal message, its sender and addressee
// compared with the user's callsign.
void BM_Visibility(benchmark::State& state) {
  const auto records = messages();
  const std::string_view user = torvin::bench::kTestUser;
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(torvin::visibility(torvin::DirRecord(records[next].data()), user));
    next = (next + 1) % records.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Visibility);

}  // namespace

BENCHMARK_MAIN();
