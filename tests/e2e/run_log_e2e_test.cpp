// End-to-end runs with the sysop's run log "TORVIN/torvin.log": one line
// per run that read init.srv, and nothing at all without the file.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "e2e_expect.h"
#include "filter_fixture.h"
#include "host.h"
#include "support/case_name.h"
#include "support/skip.h"

namespace torvin::test::filter_e2e {
namespace {

// The log's lines with the two fields that change from run to run, the
// time and the duration, replaced by "*".
std::string steady(const std::string& log) {
  static const std::regex kTime("time=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ");
  static const std::regex kMs(" ms=[0-9]+\n");
  return std::regex_replace(std::regex_replace(log, kTime, "time=* "), kMs, " ms=*\n");
}

struct LogCase : NamedRow {
  std::string request;
  std::string line;  // with time=* and ms=*
};

class RunLog : public testing::TestWithParam<LogCase> {};

TEST_P(RunLog, TellsWhatTheRunAnswered) {
  const LogCase& c = GetParam();
  Host host;
  write_board_at_work(host);
  host.write("TORVIN/torvin.log", "earlier line\n");
  host.ask(c.request);
  EXPECT_EQ(steady(host.read("TORVIN/torvin.log").value_or("")), "earlier line\n" + c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunLog,
    testing::Values(
        LogCase{"listing", ask_q1abc(""),
                "time=* request=request.txt sender=Q1ABC title=1 answer=listing lines=4 status=0 ms=*\n"},
        LogCase{"bookmark", request("Q1ABC", "0"),
                "time=* request=request.txt sender=Q1ABC title=0 start=103 answer=listing lines=2 status=0 ms=*\n"},
        LogCase{"help", request("Q1ABC", "help"),
                "time=* request=request.txt sender=Q1ABC title=help answer=help status=0 ms=*\n"},
        LogCase{"request_error", request("Q1ABC", "what?"),
                "time=* request=request.txt sender=Q1ABC title=unrecognised answer=request-error status=0 ms=*\n"},
        LogCase{"filter_error", ask_q1abc("-----\nshows\n-----\n"),
                "time=* request=request.txt sender=Q1ABC title=1 answer=filter-error filter=\"Invalid command: shows\" "
                "status=0 ms=*\n"},
        LogCase{"save_and_show", ask_q1abc("-----\n+ > ALL\nsave\nshow\n-----\n"),
                "time=* request=request.txt sender=Q1ABC title=1 answer=listing lines=4 saved=yes shown=yes status=0 "
                "ms=*\n"},
        LogCase{"control_byte_in_the_sender", request("Q1\x1b", "1"),
                "time=* request=request.txt sender=Q1. title=1 answer=listing lines=3 status=0 ms=*\n"},
        LogCase{"title_missing", "SP TORVIN < Q1ABC\n",
                "time=* request=request.txt sender=Q1ABC title=unrecognised answer=request-error status=0 ms=*\n"},
        LogCase{"no_sender", "sp TORVIN < Q1ABC\n1\n",
                "time=* request=request.txt sender=\"\" title=none answer=none status=1 error=\"Error reading "
                "request.txt: no sender on "
                "its first line\" ms=*\n"}),
    ByName());

TEST(RunLog, FailedRunLogsItsErrorLine) {
  Host host;
  host.write("TORVIN/torvin.log", "");
  host.ask(ask_q1abc(""));  // no dirmes.sys
  EXPECT_EQ(steady(host.read("TORVIN/torvin.log").value_or("")),
            "time=* request=request.txt sender=Q1ABC title=1 answer=none status=1 error=\"Error opening ./dirmes.sys: "
            "#2\" ms=*\n");
}

// A request file that cannot be read leaves no sender to tell the run by:
// its line names the request file as the host gave it.
TEST(RunLog, NamesTheRequestFileOfARunThatCouldNotReadIt) {
  Host host;
  write_board_at_work(host);
  host.write("TORVIN/torvin.log", "");
  ExpectFatal(host.run({"in box/m7.txt"}), "Error opening in box/m7.txt: #2\n");
  EXPECT_EQ(steady(host.read("TORVIN/torvin.log").value_or("")),
            "time=* request=\"in box/m7.txt\" sender=\"\" title=none answer=none status=1 error=\"Error opening in "
            "box/m7.txt: #2\" ms=*\n");
}

// A run that read init.srv and found no import file there has its line
// too, in the log of a work folder that is already there.
TEST(RunLog, TellsOfAnInitSrvWithoutImportFile) {
  const struct {
    const char* name;
    std::string init_srv;
  } cases[] = {
      {"thirteen data lines", "# host\n1\n2\n3\n4\n./\n6\n7\n8\n9\n10\n11\n12\n13\n"},
      {"an empty fourteenth", "1\n2\n3\n4\n./\n6\n7\n8\n9\n10\n11\n12\n13\n\n15\n"},
      {"a fourteenth of blanks", "1\n2\n3\n4\n./\n6\n7\n8\n9\n10\n11\n12\n13\n  \r\n15\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.write_dirmes(board());
    host.write("init.srv", c.init_srv);
    host.write("TORVIN/torvin.log", "earlier line\n");
    ExpectFatal(host.ask(ask_q1abc("")), "Error reading init.srv: no import file on data line 14\n");
    EXPECT_EQ(steady(host.read("TORVIN/torvin.log").value_or("")),
              "earlier line\ntime=* request=request.txt sender=\"\" title=none answer=none status=1 error=\"Error "
              "reading init.srv: no "
              "import file on data line 14\" ms=*\n");
  }
}

// A run that could not read init.srv knows nothing of its host, not even
// that the log is its: the log keeps what it held.
TEST(RunLog, HasNoLineOfARunThatCouldNotReadInitSrv) {
  const struct {
    const char* name;
    bool folder;  // a folder where init.srv belongs, else none at all
    const char* error;
  } cases[] = {
      {"no init.srv", false, "Error opening init.srv: #2\n"},
      {"a folder in its place", true, "Error reading init.srv: #21\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.write_dirmes(board());
    host.remove("init.srv");
    if (c.folder) host.write("init.srv/x", "");
    host.write("TORVIN/torvin.log", "earlier line\n");
    ExpectFatal(host.ask(ask_q1abc("")), c.error);
    EXPECT_EQ(host.read("TORVIN/torvin.log"), "earlier line\n");
  }
}

// The answer is in, but the account cannot remove the request file (its
// folder is root's): the run still ends with 0, and the log names the file
// that the host must put away, with the error number of the deletion.
TEST(RunLog, NamesAnAnsweredRequestFileThatCouldNotBeDeleted) {
  if (const auto& why = host_account_unavailable()) TORVIN_SKIP_UNLESS_CI(*why);
  Host host;
  host.write_dirmes(board());
  host.write("TORVIN/torvin.log", "");
  host.write_request(ask_q1abc(""), "requests/m1.txt");
  host.give_all_to_account();
  host.give_to_root("requests", 0755);
  const RunResult r = host.run_as_account({"requests/m1.txt"});
  ExpectAnswered(r);
  EXPECT_EQ(host.read("requests/m1.txt"), ask_q1abc(""));
  EXPECT_EQ(steady(host.read("TORVIN/torvin.log").value_or("")),
            "time=* request=requests/m1.txt sender=Q1ABC title=1 answer=listing lines=4 undeleted=\"requests/m1.txt: "
            "#13\" status=0 ms=*\n");
}

TEST(RunLog, IsNeverCreated) {
  Host host;
  host.write_dirmes(board());
  host.write("TORVIN/torvin.hlp", "The manual.\n");
  ExpectAnswered(host.ask(ask_q1abc("")));
  EXPECT_FALSE(host.exists("TORVIN/torvin.log"));
}

}  // namespace
}  // namespace torvin::test::filter_e2e
