// The fault tests' representative runs: see scenarios.h.
#include "scenarios.h"

#include <sys/stat.h>

#include <cstdint>
#include <stdexcept>

#include "common/append_mark.h"
#include "common/import_file.h"
#include "e2e_expect.h"

namespace torvin::fault {
namespace {

using test::bookmark;
using test::Msg;
using test::request;

constexpr char kHelpText[] =
    "TorVin, the list server of this BBS.\n"
    "Send a message to TORVIN with a number as its title to get the list of\n"
    "messages from that number on. Title 0 goes on from your last list.\n";

// Bookmarks of other stations around where the sender's may stand.
std::string other_bookmarks(const std::string& sender_record) {
  // An empty `sender_record` leaves the three other stations alone in the file, which is how a
  // scenario makes its sender a new user.
  return bookmark("Q7AAA", 120) + bookmark("Q7BBB", 33) + sender_record + bookmark("Q7CCC", 7);
}

// A mixed directory: bulletins to a few groups, personal mail to and from
// the senders of the scenarios, and a killed message.
std::vector<Msg> mixed_messages(int first, int count) {
  // Both tables are read with the same index, so a title goes with its group: "FOR SALE radio" is
  // found on WX bulletins and nowhere else.
  static const char* const groups[] = {"ALL", "WX", "DX", "AMSAT"};
  static const char* const titles[] = {"Weekly net", "FOR SALE radio", "Storm warning", "Pass times"};
  std::vector<Msg> messages;
  for (int i = 0; i < count; ++i) {
    Msg m;
    m.number = first + i;
    m.size = 100 + i;
    // This is plain int arithmetic: with 32-bit ints it overflows once `i` passes 124301, far
    // above the 24000 records of the longest directory the tests build.
    m.date = 1700000000 + 3600 * i;
    m.bid = "B" + std::to_string(first + i) + "_Q9";
    // With `first` 100, record 106 (`i` 6) is personal mail from Q8XYZ to Q1ABC, and record 121
    // (`i` 21) is from Q8XYZ to Q2DEF, so Q1ABC has no part in it.
    m.from = (i % 3 == 0) ? "Q8XYZ" : "Q1ABC";
    if (i % 5 == 1) {
      m.type = 'P';
      m.to = (i % 2 == 0) ? "Q1ABC" : "Q2DEF";
      m.title = "Personal note " + std::to_string(i);
    } else {
      m.to = groups[i % 4];
      m.title = titles[i % 4];
    }
    m.via = (i % 2 == 0) ? "EU" : "";
    if (i % 11 == 4) m.status = 'K';
    messages.push_back(m);
  }
  return messages;
}

// The mark of a run that died while it appended `half` to the import file
// from `length` on, as the server writes it: where its bytes start, their
// first bytes, and the bound of an answer of more than one write.
std::string mark_of(const Host& host, size_t length, const std::string& half) {
  // The mark names the import file by device and inode, so the file must be on the disk before
  // this runs and must not be replaced afterwards.
  struct stat st {};
  if (::stat(host.path("import.txt").c_str(), &st) != 0) throw std::runtime_error("no import file");
  AppendMark mark;
  mark.device = st.st_dev;
  mark.inode = st.st_ino;
  mark.start = static_cast<int64_t>(length);
  mark.head = half.substr(0, AppendMark::kHeadMax);
  // The mark's end is not set here, as the dead run never finished; the bound, two buffers past
  // the start, limits how far its bytes may reach.
  mark.bound = mark.start + 2 * static_cast<int64_t>(ImportFile::kBufferSize);
  return mark.text();
}

void common_files(const Host& host, const std::string& import_before) {
  host.write("TORVIN/torvin.hlp", kHelpText);
  host.write("import.txt", import_before);
}

const std::string kEarlierMessage = "SP Q5OLD @ Q5BBS\nOld business\nA message the host wrote earlier.\n/EX\n";

// What a run killed in the middle of its answer leaves.
constexpr char kHalfAnswer[] = "#\nSP Q1ABC @ Q9ZZZ < TORVIN\nTorVin reply\n   119 B   119 AMSAT ";

// Its station is the one in the scenarios' error address, "Q1ABC @ Q9ZZZ"; the help scenario
// carries the line too but expects a bare "Q1ABC".
const std::string kRLine = "R:231114/1200Z @:Q9ZZZ.EU #:1234 $:BID123\n";

}  // namespace

void write_long_directory(const Host& host, int records) { host.write_dirmes(mixed_messages(1, records)); }

// The list is built at the first call and never changes, so indexes and pointers into it stay good
// for the whole program. The setups capture nothing and read this file's string constants only
// when they run, so another file may call this while its own statics are initialized. Tests look
// scenarios up by name and expect exact line counts in the run log, so a changed directory or
// filter changes those too.
const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"filtered_listing_with_bookmark",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 40));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         // The run log test expects 21 lines: of the 30 records from 110 on, 3 are killed, 1 is
         // personal mail between other stations, and 5 more have SALE in their title.
         host.write_request(request("Q1ABC", "110", kRLine + "-----\nlinelen 60\n- s *SALE*\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"title_0_for_a_new_user",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 30));
         host.write("TORVIN/torvin.dat", other_bookmarks(""));
         host.write_request(request("Q1ABC", "0", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"save_and_show_over_an_existing_filter",
       [](const Host& host) {
         common_files(host, "");
         host.write_dirmes(mixed_messages(100, 30));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n");
         host.write_request(request("Q1ABC", "120",
                                    kRLine + "-----\nsave\nshow\nmaxlines 8\n+ > ALL\n"
                                             "+ > DX\n- s *SALE*\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"delete",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 20));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n");
         host.write_request(request("Q1ABC", "105", kRLine + "-----\ndelete\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"help",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 5));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         std::string long_help;
         while (long_help.size() < 10000) long_help += kHelpText;
         // Replaces the short help file that `common_files` wrote: 58 copies of the 175-byte text
         // make 10150 bytes.
         host.write("TORVIN/torvin.hlp", long_help);
         host.write_request(request("Q1ABC", "HELP", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC"},
      {"long_listing_after_earlier_bytes",
       [](const Host& host) {
         std::string earlier;
         while (earlier.size() < 20000) earlier += kEarlierMessage;
         common_files(host, earlier);
         // The run log test expects 5272 lines: of 6000 records 546 are killed, and 182 of the
         // rest are personal mail neither from nor to Q1ABC.
         write_long_directory(host, 6000);  // an answer of more than one buffer of the import file
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write_request(request("Q1ABC", "1", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
      {"filter_error_with_reply_to",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 10));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n");
         // The title carries a reply address in small letters; the error reply's send line keeps
         // the sender's call and takes only the BBS, in capitals.
         host.write_request(request("Q1ABC", "100 q2def@q2bbs", "-----\n+ x nothing\n-----\n"));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q2BBS"},
      {"recovery_of_a_killed_runs_half_answer",
       [](const Host& host) {
         // The half answer breaks off in the line of record 119, the last of the 20 below, whose
         // size is 119 too and whose group is AMSAT.
         common_files(host, kEarlierMessage + kHalfAnswer);
         // Comes after `common_files`, since the mark needs the import file's inode; its start is
         // the length of the earlier message, where the half answer begins.
         host.write(test::kMarkPath, mark_of(host, kEarlierMessage.size(), kHalfAnswer));
         host.write_dirmes(mixed_messages(100, 20));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write_request(request("Q1ABC", "105", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ", sizeof kHalfAnswer - 1},
      {"listing_under_the_saved_filter",
       [](const Host& host) {
         common_files(host, kEarlierMessage);
         host.write_dirmes(mixed_messages(100, 25));
         host.write("TORVIN/torvin.dat", other_bookmarks(bookmark("Q1ABC", 90)));
         host.write("TORVIN/Q1ABC.flt", "-----\nlinelen 50\n+ > WX\n+ > ALL\n");
         host.write_request(request("Q1ABC", "100", kRLine));
       },
       "request.txt", "Q1ABC", "Q1ABC @ Q9ZZZ"},
  };
  return all;
}

// The pointer is into the static list, so callers don't own it; they must check for nullptr, as a
// misspelt name is not reported here.
const Scenario* find_scenario(const std::string& name) {
  for (const Scenario& s : scenarios())
    if (s.name == name) return &s;
  return nullptr;
}

// It has a file name of its own, so it does not overwrite a request file that a failed or killed
// run left in place.
void write_follow_up(const Host& host) { host.write_request(request("Q6NXT", "HELP"), kFollowUpFile); }

}  // namespace torvin::fault
