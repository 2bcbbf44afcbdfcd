// The representative runs that the fault tests fail, kill and cut the power
// of: each a request on a host folder that it builds itself (the host's
// files, a message directory, bookmarks, a saved filter or a killed run's
// half answer), and the follow-up request that stands for the next one the
// host hands over.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host.h"
#include "support/case_name.h"

namespace torvin::fault {

using test::Host;

// One representative run.
struct Scenario {
  std::string name;
  std::function<void(const Host&)> setup;  // writes every file the run needs
  std::string request_file = "request.txt";
  std::string sender;         // the request's sender
  std::string error_address;  // send line of its error replies
  // Bytes at the end of the import file that a killed run left, with the
  // mark that has the next run cut them back; 0 when there are none.
  size_t half_answer = 0;
};

const std::vector<Scenario>& scenarios();
// The scenario of that name, or nullptr when there is none.
const Scenario* find_scenario(const std::string& name);
// Names a test over the indexes of scenarios() after each one's scenario.
struct ByScenarioName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return test::CaseName(scenarios()[info.param].name);
  }
};
// The long listing with a directory `records` records long.
void write_long_directory(const Host& host, int records);

// The request file of the follow-up run, a HELP from another station, that
// stands for the next request the host hands over.
inline constexpr char kFollowUpFile[] = "follow-up.txt";
void write_follow_up(const Host& host);

}  // namespace torvin::fault
