// Many runs at once on one host folder.
//
// Two dozen requests from several stations (listings, title 0, saves,
// deletes, shows and help) start together. The lock lets one run at a time
// through, so the import file must hold each run's replies whole and side
// by side, in some order; and that order, run again one request after the
// other on a fresh host folder, must leave exactly the same import file,
// bookmark store and saved filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_expect.h"
#include "expectations.h"
#include "fault_harness.h"

namespace torvin::fault {
namespace {

using test::bookmark;
using test::Msg;
using test::request;

struct Ask {
  std::string file;  // the request file
  std::string sender;
  std::string bytes;    // the request
  std::string address;  // the call that its replies are sent to
};

constexpr int kRuns = 24;
const char* const kSenders[] = {"Q1AAA", "Q1BBB", "Q1CCC", "Q1DDD"};

std::vector<Ask> make_runs() {
  std::vector<Ask> runs;
  for (int i = 0; i < kRuns; ++i) {
    Ask r;
    r.file = "req" + std::to_string(i) + ".txt";
    r.sender = kSenders[i % 4];
    char address[8];
    (void)std::snprintf(address, sizeof address, "Q9R%02d", i);
    r.address = address;
    const std::string to = " " + r.address + "@Q9BBS";
    switch ((i / 4) % 6) {
      case 0:
        r.bytes = request(r.sender, "100" + to);
        break;
      case 1:
        r.bytes = request(r.sender, "0" + to);
        break;
      case 2: {
        static const char* const lines[] = {"+ > WX\n", "+ > ALL\n", "- s *SALE*\n", "+ > DX\n"};
        r.bytes = request(r.sender, "110" + to, std::string("-----\nsave\n") + lines[i % 4] + "-----\n");
        break;
      }
      case 3:
        r.bytes = request(r.sender, "105" + to, "-----\ndelete\n-----\n");
        break;
      case 4:
        r.bytes = request(r.sender, "0" + to, "-----\nshow\n-----\n");
        break;
      default:
        // Help is always sent to the sender: one of its own.
        r.sender = "Q5H" + std::to_string(10 + i);
        r.address = r.sender;
        r.bytes = request(r.sender, "HELP");
    }
    runs.push_back(r);
  }
  return runs;
}

std::vector<Msg> directory(int count) {
  std::vector<Msg> messages;
  static const char* const groups[] = {"ALL", "WX", "DX", "AMSAT"};
  static const char* const titles[] = {"Weekly net", "FOR SALE radio", "Storm warning", "Pass times"};
  for (int i = 0; i < count; ++i) {
    Msg m;
    m.number = 90 + i;
    m.size = 200 + i;
    m.date = 1700000000 + 7200 * i;
    m.bid = "C" + std::to_string(m.number) + "_Q9";
    m.from = "Q8XYZ";
    m.to = groups[i % 4];
    m.title = titles[i % 4];
    messages.push_back(m);
  }
  return messages;
}

// `messages` in the directory: 60 give answers of one write each, 2000
// answers of several writes, which a kill may cut in two.
void setup(const Host& host, const std::vector<Ask>& runs, int messages = 60) {
  host.write("import.txt", "SP Q5OLD @ Q5BBS\nOld business\n/EX\n");
  host.write("TORVIN/torvin.hlp", "TorVin, the list server of this BBS.\n");
  host.write("TORVIN/torvin.dat", bookmark("Q7AAA", 120) + bookmark("Q1BBB", 130) + bookmark("Q7CCC", 7));
  host.write("TORVIN/Q1CCC.flt", "-----\n+ > AMSAT\n");
  host.write_dirmes(directory(messages));
  for (const Ask& r : runs) host.write_request(r.bytes, r.file);
}

// The call a message is sent to: the word after "SP " on its send line.
std::string address_of(const std::string& message) {
  size_t at = message.rfind("SP ", 0) == 0 ? 0 : message.find("\nSP ");
  if (at == std::string::npos) return "";
  at += message[at] == '\n' ? 4 : 3;
  return message.substr(at, message.find_first_of(" \n", at) - at);
}

// Runs every request at once: each run waits until all have been started,
// then all go together; `while_running` gets their process ids.
std::vector<test::ProcessResult> run_all(const Host& host, const std::vector<Ask>& runs,
                                         const std::function<void(const std::vector<int>&)>& while_running = {}) {
  std::vector<test::Command> commands;
  commands.reserve(runs.size());
  for (const Ask& r : runs) commands.push_back(host.torvin({r.file}));
  return test::run_at_once(commands, while_running);
}

// Whether run `i` was killed. A run that was not killed must have answered.
bool killed(const std::vector<Ask>& runs, const std::vector<test::ProcessResult>& results, size_t i) {
  if (results[i].signal == SIGKILL) return true;
  EXPECT_EQ(results[i].status, 0) << runs[i].file << " ended with signal " << results[i].signal;
  EXPECT_EQ(results[i].err, "") << runs[i].file;
  EXPECT_EQ(results[i].out, "") << runs[i].file;
  return false;
}

TEST(RunsAtOnce, EachReplyStandsWholeAndTheOrderExplainsEveryFile) {
  const std::vector<Ask> runs = make_runs();
  Host host;
  setup(host, runs);
  const std::string before = host.read("import.txt").value_or("");

  const std::vector<test::ProcessResult> results = run_all(host, runs);
  for (size_t i = 0; i < results.size(); ++i) EXPECT_FALSE(killed(runs, results, i)) << runs[i].file;

  // Each run's replies side by side: once another run's message follows,
  // no message of the run comes again.
  const std::string now = host.read("import.txt").value_or("");
  ASSERT_TRUE(now.starts_with(before)) << "the import file lost its earlier bytes";
  std::map<std::string, size_t> run_of;  // reply address -> run
  for (size_t i = 0; i < runs.size(); ++i) run_of[runs[i].address] = i;
  std::vector<size_t> order;
  std::set<size_t> done;
  for (const std::string& message : split_messages(now.substr(before.size()))) {
    ASSERT_TRUE(message.ends_with("/EX\n")) << "a piece without /EX: " << shown(message);
    const auto it = run_of.find(address_of(message));
    ASSERT_NE(it, run_of.end()) << "a message that no run sent: " << shown(message);
    if (!order.empty() && order.back() == it->second) continue;
    ASSERT_FALSE(done.count(it->second)) << "the replies of " << runs[it->second].file
                                         << " are split by another run's: " << shown(message);
    order.push_back(it->second);
    done.insert(it->second);
  }
  ASSERT_EQ(order.size(), runs.size()) << "not every run replied";

  // The same requests one after the other, in that order.
  Host serial;
  setup(serial, runs);
  for (size_t i : order) {
    const test::RunResult r = serial.run({runs[i].file});
    ASSERT_EQ(r.status, 0) << runs[i].file << ": " << r.err;
  }
  const Snapshot expected = snapshot(serial);
  const Snapshot actual = snapshot(host);
  for (const auto& [file, bytes] : expected)
    EXPECT_EQ(shown(actual.count(file) ? actual.at(file) : "(missing)", 4000), shown(bytes, 4000)) << file;
  for (const auto& [file, bytes] : actual)
    EXPECT_TRUE(expected.count(file)) << "left behind: " << file << " " << shown(bytes);

  // One bookmark record per station that got a listing, each with the
  // number of its last one.
  const std::string store = actual.at("TORVIN/torvin.dat");
  ASSERT_EQ(store.size() % 12, 0u);
  std::set<std::string> calls;
  for (size_t at = 0; at < store.size(); at += 12) {
    const std::string call(store.c_str() + at);
    EXPECT_TRUE(calls.insert(call).second) << "two records for " << call;
  }
  EXPECT_EQ(calls, (std::set<std::string>{"Q7AAA", "Q1BBB", "Q7CCC", "Q1AAA", "Q1CCC", "Q1DDD"}));
}

// How many messages each kind of request is answered with.
size_t messages_of(size_t i) {
  switch ((i / 4) % 6) {
    case 2:
    case 3:
    case 4:
      return 2;  // the listing, then the confirmation or the filter
    default:
      return 1;
  }
}

// The same requests at once on a longer directory (answers of many writes),
// with every other run killed at a random moment; then the host runs each
// killed request again. Every message must stand whole, each run's replies
// side by side, every request answered at least once, and every store
// whole.
TEST(RunsAtOnce, SomeKilledAndRunAgain) {
  const std::vector<Ask> runs = make_runs();
  // How long the runs take together when none is killed.
  long whole = 0;
  {
    Host host;
    setup(host, runs, 2000);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<test::ProcessResult> results = run_all(host, runs);
    whole = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
    for (size_t i = 0; i < results.size(); ++i) killed(runs, results, i);
  }

  Host host;
  setup(host, runs, 2000);
  const std::string before = host.read("import.txt").value_or("");

  std::mt19937 random(4242);
  std::vector<std::pair<long, size_t>> kills;  // microseconds after the start, run
  std::uniform_int_distribution<long> moment(0, whole);
  for (size_t i = 0; i < runs.size(); i += 2) kills.emplace_back(moment(random), i);
  std::sort(kills.begin(), kills.end());

  const std::vector<test::ProcessResult> results = run_all(host, runs, [&](const std::vector<int>& pids) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [at, i] : kills) {
      std::this_thread::sleep_until(start + std::chrono::microseconds(at));
      ::kill(pids[i], SIGKILL);
    }
  });
  // The host runs a killed request again while its file is there (a help
  // request's always is; a numbered one's is gone once it was answered).
  size_t killed_runs = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (!killed(runs, results, i)) continue;
    ++killed_runs;
    if (!host.exists(runs[i].file)) continue;
    const test::RunResult again = host.run({runs[i].file});
    EXPECT_EQ(again.status, 0) << runs[i].file << " again: " << again.err;
  }
  std::printf("%zu of %zu runs killed in %ld us, then run again\n", killed_runs, runs.size(), whole);

  const std::string now = host.read("import.txt").value_or("");
  ASSERT_TRUE(now.starts_with(before)) << "the import file lost its earlier bytes";
  std::map<std::string, size_t> run_of;
  for (size_t i = 0; i < runs.size(); ++i) run_of[runs[i].address] = i;
  // Runs of messages to one address: each a whole number of answers.
  std::vector<std::pair<size_t, size_t>> groups;  // run, messages
  for (const std::string& message : split_messages(now.substr(before.size()))) {
    ASSERT_TRUE(message.ends_with("/EX\n")) << "a piece without /EX: " << shown(message);
    const auto it = run_of.find(address_of(message));
    ASSERT_NE(it, run_of.end()) << "a message that no run sent: " << shown(message);
    // A half message that the next one was appended to has two send lines.
    ASSERT_EQ(message.find("\nSP ", message.find("SP ") + 1), std::string::npos)
        << "two messages in one: " << shown(message);
    if (groups.empty() || groups.back().first != it->second) groups.emplace_back(it->second, 0);
    ++groups.back().second;
  }
  std::set<size_t> answered;
  for (const auto& [i, count] : groups) {
    EXPECT_EQ(count % messages_of(i), 0u)
        << "the replies of " << runs[i].file << " are not whole: " << count << " messages side by side";
    answered.insert(i);
  }
  EXPECT_EQ(answered.size(), runs.size()) << "not every request was answered";

  // The stores whole: one record per station, each saved filter one that
  // was there or that its station saved, and nothing else in the folder.
  const Snapshot after = snapshot(host);
  const std::string store = after.at("TORVIN/torvin.dat");
  ASSERT_EQ(store.size() % 12, 0u);
  std::set<std::string> calls;
  for (size_t at = 0; at < store.size(); at += 12)
    EXPECT_TRUE(calls.insert(std::string(store.c_str() + at)).second) << "two records in " << shown(store);
  EXPECT_EQ(calls, (std::set<std::string>{"Q7AAA", "Q1BBB", "Q7CCC", "Q1AAA", "Q1CCC", "Q1DDD"}));
  static const char* const saved[] = {"-----\n+ > WX\n", "-----\n+ > ALL\n", "-----\n- s *SALE*\n", "-----\n+ > DX\n"};
  for (const auto& [file, bytes] : after) {
    if (!file.starts_with("TORVIN/") || file == "TORVIN/torvin.dat" || file == "TORVIN/torvin.hlp" ||
        file == "TORVIN/torvin.lck")
      continue;
    bool known = false;
    for (size_t j = 0; j < 4; ++j)
      known = known || (file == "TORVIN/" + std::string(kSenders[j]) + ".flt" && bytes == saved[j]);
    known = known || (file == "TORVIN/Q1CCC.flt" && bytes == "-----\n+ > AMSAT\n");
    EXPECT_TRUE(known) << "the file " << file << " holds " << shown(bytes);
  }
}

// Two host folders whose init.srv names one import file, as two servers of
// one BBS may share it: eight long listings from each start at once. The
// import file's lock lets one answer in at a time, so every answer stands
// whole, exactly as a run alone writes it.
TEST(RunsAtOnce, InTwoHostFoldersSharingOneImportFile) {
  constexpr int kEach = 8;
  std::vector<Msg> bulletins;
  for (int i = 0; i < 12000; ++i) {
    Msg m;
    m.number = 1 + i;
    m.size = 100 + i % 900;
    m.date = 1700000000 + 60 * i;
    m.from = "Q8XYZ";
    m.to = i % 2 == 0 ? "ALL" : "WX";
    m.title = "Bulletin number " + std::to_string(1 + i);
    bulletins.push_back(m);
  }
  Host a;
  Host b;
  const std::string shared = a.path("import.txt");
  const std::string before = "SP Q5OLD @ Q5BBS\nOld business\n/EX\n";
  a.write("import.txt", before);
  b.write_init("./", shared);
  // Each run's request and the answer it gets when it runs alone.
  struct Asked {
    const Host* host;
    std::string file;
    std::string answer;
  };
  std::vector<Asked> asked;
  for (const Host* host : {&a, &b}) {
    host->write_dirmes(bulletins);
    for (int i = 0; i < kEach; ++i) {
      char to[8];
      (void)std::snprintf(to, sizeof to, "Q9%c%02d", host == &a ? 'A' : 'B', i);
      const std::string file = "req" + std::to_string(i) + ".txt";
      const std::string bytes = request("Q1AAA", std::string("1 ") + to + "@Q9BBS");
      Host alone;
      alone.write_dirmes(bulletins);
      alone.write_request(bytes, file);
      const test::RunResult r = alone.run({file});
      ASSERT_EQ(r.status, 0) << r.err;
      ASSERT_GT(r.appended.size(), size_t{512} << 10) << "an answer of one write";
      host->write_request(bytes, file);
      asked.push_back({host, file, r.appended});
    }
  }

  std::vector<test::Command> commands;
  commands.reserve(asked.size());
  for (const Asked& r : asked) commands.push_back(r.host->torvin({r.file}));
  for (const test::ProcessResult& r : test::run_at_once(commands)) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }

  const std::string now = a.read("import.txt").value_or("");
  ASSERT_TRUE(now.starts_with(before)) << "the import file lost its earlier bytes";
  std::multiset<std::string> want;
  for (const Asked& r : asked) want.insert(r.answer);
  std::multiset<std::string> got;
  for (const std::string& message : split_messages(now.substr(before.size()))) got.insert(message);
  size_t whole = 0;
  for (const std::string& message : got) whole += want.count(message) > 0 ? 1 : 0;
  EXPECT_EQ(whole, asked.size()) << "of " << got.size() << " messages, " << whole << " are whole answers";
  EXPECT_TRUE(got == want);
}

}  // namespace
}  // namespace torvin::fault
