// make_run_log: writes a run log as busy BBS's runs of torvin would leave
// it, for the benchmark of "torvin-host report" (bench/run-report).
//
//   make_run_log RUNS SENDERS DAYS [SEED] > torvin.log
//
// RUNS lines over DAYS days from 2026-01-01 on, in time order, busier in
// the evening than at night; SENDERS callsigns, a few of them asking most
// (the k-th busiest about as often as 1/k^(2/3) of the busiest). Most runs
// are listings, some HELP, request and filter errors, 5 % failures of three
// kinds (one naming the request file), and now and then a filter saved or
// deleted, a recovery, another program's bytes and an undeleted request
// file. Each line is made by the server's own writer.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "request/run_log.h"

namespace {

using torvin::Recovery;
using torvin::RunLogEntry;

// Q0AAA, Q1AAA, ..., Q9AAA, Q0AAB, ...: distinct callsigns of 5 characters.
std::string callsign(long index) {
  std::string call = "Q0AAA";
  call[1] = static_cast<char>('0' + index % 10);
  index /= 10;
  for (int at = 4; at >= 2; --at, index /= 26) call[static_cast<size_t>(at)] = static_cast<char>('A' + index % 26);
  return call;
}

// The share of a day's runs in each hour: quiet at night, busy at evening.
constexpr double kHourWeights[24] = {2, 1, 1, 1, 1, 1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10, 10, 8, 5, 3};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    (void)std::fprintf(stderr, "usage: %s RUNS SENDERS DAYS [SEED]\n", argv[0]);
    return 2;
  }
  const long runs = std::strtol(argv[1], nullptr, 10);
  const long senders = std::strtol(argv[2], nullptr, 10);
  const long days = std::strtol(argv[3], nullptr, 10);
  std::mt19937_64 random(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  if (runs <= 0 || senders <= 0 || senders > 175760 || days <= 0) {
    (void)std::fprintf(stderr, "%s: RUNS and DAYS above 0, SENDERS from 1 to 175760\n", argv[0]);
    return 2;
  }
  double cumulative[25] = {0};
  for (int h = 0; h < 24; ++h) cumulative[h + 1] = cumulative[h] + kHourWeights[h];
  const std::chrono::sys_seconds start = std::chrono::sys_days(std::chrono::year(2026) / 1 / 1);
  const double per_day = static_cast<double>(runs) / static_cast<double>(days);

  for (long i = 0; i < runs; ++i) {
    // The run's place in its day, through the hours' weights.
    const double at = static_cast<double>(i) / per_day;
    const double day = std::floor(at);
    const double share = (at - day) * cumulative[24];
    int hour = 0;
    while (hour < 23 && cumulative[hour + 1] <= share) ++hour;
    const double in_hour = (share - cumulative[hour]) / kHourWeights[hour];
    const auto second = static_cast<long>(day * 86400 + hour * 3600 + in_hour * 3600);

    RunLogEntry e;
    e.started = std::chrono::system_clock::time_point(start + std::chrono::seconds(second));
    e.request = "in/m" + std::to_string(i) + ".txt";
    const auto who = static_cast<long>(static_cast<double>(senders) * std::pow(uniform(random), 3.0));
    e.sender = callsign(std::min(who, senders - 1));
    e.title = RunLogEntry::Title::kNumber;
    e.number = 1000 + static_cast<int32_t>(uniform(random) * 9000);
    const double kind = uniform(random);
    if (kind < 0.80) {
      e.answer = RunLogEntry::Answer::kListing;
      e.lines = static_cast<int>(uniform(random) * 40);
      if (uniform(random) < 0.2) {
        e.number = 0;
        e.start = 1000 + static_cast<int32_t>(uniform(random) * 9000);
      }
      e.saved = uniform(random) < 0.02;
      e.deleted = !e.saved && uniform(random) < 0.005;
    } else if (kind < 0.88) {
      e.title = RunLogEntry::Title::kHelp;
      e.answer = RunLogEntry::Answer::kHelp;
    } else if (kind < 0.92) {
      e.title = RunLogEntry::Title::kUnrecognised;
      e.answer = RunLogEntry::Answer::kRequestError;
    } else if (kind < 0.95) {
      e.answer = RunLogEntry::Answer::kFilterError;
      e.filter_error = "Invalid command: shows\n";
    } else {
      e.status = 1;
      const double fault = uniform(random);
      e.error_line = fault < 0.6    ? "Error opening " + e.request + ": #2\n"
                     : fault < 0.85 ? std::string("Error opening TORVIN/torvin.dat: #13\n")
                                    : std::string("Error writing import.txt: #28\n");
      if (fault < 0.6) {
        // The request file could not be read: neither sender nor title.
        e.title = RunLogEntry::Title::kNotRead;
        e.sender.clear();
      }
    }
    const double rare = uniform(random);
    if (rare < 0.0005) e.recovery = Recovery::kTakeBack;
    if (rare > 0.9999) e.recovery = Recovery::kAppendedAfter;
    e.interleaved = e.status == 0 && uniform(random) < 0.0001;
    if (e.status == 0 && uniform(random) < 0.0002) {
      e.undeleted = e.request;
      e.undeleted_error = 13;
    }
    // Most runs take a few ms, a listing a little more by its lines; one
    // in a thousand waits for a slow disk.
    auto ms = static_cast<long>(-std::log(1.0 - uniform(random)) * 2.0) + e.lines / 10;
    if (uniform(random) < 0.001) ms += static_cast<long>(uniform(random) * 2000);
    e.duration = std::chrono::milliseconds(ms);
    const std::string line = torvin::format_run_log_line(e);
    (void)std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
