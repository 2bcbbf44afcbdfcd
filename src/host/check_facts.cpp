/*
 * Turns paths, message records, sizes and recovery decisions that the caller has already gathered
 * into a verdict with its wording, and lays a finished finding out as one line of output. The
 * functions share no state and may be called in any order. A failure returns at once, while a
 * warning is set on a finding that goes on collecting text. Names go into the texts as they are;
 * format_check_line makes them printable at the end.
 */
#include "host/check_facts.h"

#include <sys/stat.h>

#include <cstdio>

#include "common/bookmark_record.h"
#include "common/fatal.h"
#include "common/printable.h"
#include "common/work_folder.h"
#include "request/host_config.h"

namespace torvin::host {
namespace {

// "1 message", "2 bookmarks".
std::string count_words(size_t n, const std::string& one) {
  // Zero takes the plural too: "0 messages".
  return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
}

}  // namespace

std::string quoted(const std::string& line) {
  // Built by appending: g++ 12 sees an overlap in "\"" + ... that is not
  // there.
  std::string text(1, '"');
  // Keeps what precedes the first newline; without one, find gives npos and append takes the whole
  // line.
  text.append(line, 0, line.find('\n'));
  text += '"';
  return text;
}

// Looks at the type bits alone, so permissions do not matter. A symbolic link has no case of its
// own and would come out as "not a file".
std::string type_words(mode_t mode) {
  if (S_ISREG(mode)) return "a plain file";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a file";
}

Finding init_srv_facts(const HostPaths& paths) {
  // The server's own rule decides, and its FatalError becomes a finding, so the check can report
  // it and carry on. Any other exception passes through.
  try {
    require_import_file(paths);
  } catch (const FatalError& e) {
    return {Verdict::fail, "no import file on data line 14: torvin fails with " + quoted(e.line()) +
                               "; fix: name the import file on data line 14 (a line that starts with \"#\" is a "
                               "comment and not counted)"};
  }
  // Cuts the file name off by its length, so dirmes_path must end in kDirmesName. A path that is
  // just that name leaves an empty folder, worded below as the host folder.
  const std::string folder = paths.dirmes_path.substr(0, paths.dirmes_path.size() - kDirmesName.size());
  return {Verdict::ok, "data line 5 names the folder of dirmes.sys " +
                           (folder.empty() ? std::string("(empty: the host folder)") : "\"" + folder + "\"") +
                           ", data line 14 the import file \"" + paths.import_path + "\""};
}

// Comparing neighbours is enough: a drop returns at once, so up to any record the numbers never
// fall and equal ones stand side by side. Numbers 5, 7, 7, 9 give a warning that names record 3;
// 5, 9, 7 fail at record 3.
Finding directory_facts(const std::vector<Message>& messages, size_t partial, bool header) {
  Finding f;
  std::string shared;  // of the first number that stands in two records
  // "message 7 (record 3)": the records counted without the header.
  const auto named = [&](size_t k) {
    return "message " + std::to_string(messages[k].number) + " (record " + std::to_string(k + 1) + ")";
  };
  for (size_t k = 1; k < messages.size(); ++k) {
    // This return drops a duplicate noted earlier and leaves the partial record unmentioned: the
    // failure outranks both.
    if (messages[k].number < messages[k - 1].number)
      return {Verdict::fail, named(k) + " comes after message " + std::to_string(messages[k - 1].number) +
                                 ": a listing stops at the first number below its start; fix: the records must "
                                 "stand in the order of their numbers"};
    // Later duplicates are passed over once `shared` is filled, so the line names one pair at
    // most.
    if (messages[k].number == messages[k - 1].number && shared.empty()) {
      shared = ", but " + named(k) +
               " has the number of the record before it: a listing shows both, and a user's bookmark cannot tell "
               "them apart; fix: the BBS must give every message a number of its own";
      f.verdict = Verdict::warning;
    }
  }
  // The empty case must come before front() and back(), which need an element. After the loop the
  // order is proven, so these two are the lowest and highest numbers.
  if (!header)
    f.text = "no header record, so no messages";
  else if (messages.empty())
    f.text = "no messages";
  else
    f.text = count_words(messages.size(), "message") + ", numbers " + std::to_string(messages.front().number) + " to " +
             std::to_string(messages.back().number);
  if (partial != 0) {
    f.text += ", then " + std::to_string(partial) +
              " bytes of a partial record, which torvin skips (the host may be appending it)";
    f.verdict = Verdict::warning;
  }
  // Added last so that it follows the count and any partial record; empty when no number repeats.
  f.text += shared;
  return f;
}

Finding bookmark_facts(uint64_t size) {
  // The remainder is what follows the last whole record: a size of three records and 5 bytes reads
  // "3 bookmarks, then 5 bytes ...". An empty store is ok with "0 bookmarks".
  const uint64_t tail = size % bookmark::kRecordSize;
  Finding f{Verdict::ok, count_words(size / bookmark::kRecordSize, "bookmark")};
  if (tail != 0) {
    f.verdict = Verdict::warning;
    f.text += ", then " + std::to_string(tail) +
              " bytes of a partial record, which torvin never reads and replaces with its next new bookmark";
  }
  return f;
}

std::string recovery_words(Recovery recovery, int64_t taken_back, const std::string& import) {
  const std::string stay = "its bytes stay in " + import + ": ";
  // Without a default, a compiler can warn when a new Recovery value has no case. The last two
  // cases share the return below the switch, and `taken_back` is used for kTakeBack alone.
  switch (recovery) {
    case Recovery::kTakeBack:
      return "the next run takes back its " + std::to_string(taken_back) + " bytes at the end of " + import +
             " before its own answer";
    case Recovery::kAppendedAfter:
      return stay +
             "another program appended after them, and what it left of its answer stands in front of that "
             "program's bytes";
    case Recovery::kWholeMessage:
      return stay +
             "the file ends in a whole message where the mark names no end (another program's, or one of the dead "
             "run's that the user may get twice)";
    case Recovery::kInterleaved:
      return stay + "another program's bytes came between its writes";
    case Recovery::kOtherBytes:
    case Recovery::kNothingLeft:
      break;
  }
  return "none of its bytes are in " + import + " any more, and the next run only empties the mark";
}

std::string format_check_line(const CheckLine& line) {
  const Verdict v = line.finding.verdict;
  const char* verdict = v == Verdict::ok ? "ok" : v == Verdict::warning ? "warning" : "FAIL";
  // Padding to 8 leaves one space after "warning", the longest word, so the items line up; 8
  // characters and the NUL fit well within 16.
  char head[16];
  (void)std::snprintf(head, sizeof head, "%-8s", verdict);
  // Names from init.srv and the work folder may hold any byte: each line
  // stays one line.
  return head + printable_text(line.item) + ": " + printable_text(line.finding.text) + "\n";
}

}  // namespace torvin::host
