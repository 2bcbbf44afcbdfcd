// The crash model on hand-made runs: what a power cut after their last
// call leaves, on each of the two disks.
#include "crash_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/case_name.h"

namespace torvin::fault::crash {
namespace {

using Op = Call::Op;

// The caller picks `fd`, and later calls in the same run must use that number to reach this file.
// With `create` left false the path must already be there. The same helper opens a folder, as in
// `open_file(4, "TORVIN")`, so that a later `sync(4)` makes the folder's entries durable.
// `truncate` is left false, so an open made here never cuts the file.
Call open_file(int fd, std::string path, bool create = false, bool append = false) {
  Call c;
  c.op = Op::kOpen;
  c.fd = fd;
  c.path = std::move(path);
  c.create = create;
  c.append = append;
  return c;
}

// Base of the helpers for calls that name a descriptor. What `offset` means depends on `op`: a
// position for kPwrite and kSeek, a byte count for kRead, a new length for kTruncate.
Call with_fd(Op op, int fd, int64_t offset = 0, std::string data = {}) {
  Call c;
  c.op = op;
  c.fd = fd;
  c.offset = offset;
  c.data = std::move(data);
  return c;
}

// The 0 is only a filler, as kWrite takes its position from the descriptor, or from the file's end
// when it was opened to append.
Call write_to(int fd, std::string data) { return with_fd(Op::kWrite, fd, 0, std::move(data)); }
// The position comes last here, after the data, the other way round from `with_fd`.
Call pwrite_to(int fd, std::string data, int64_t at) { return with_fd(Op::kPwrite, fd, at, std::move(data)); }
Call sync(int fd) { return with_fd(Op::kSync, fd); }
Call close_fd(int fd) { return with_fd(Op::kClose, fd); }
Call truncate_to(int fd, int64_t length) { return with_fd(Op::kTruncate, fd, length); }
// `count` travels in the call's `offset` field. No bytes are compared; the read matters only
// because it moves the descriptor, and so the place of the next `write_to`.
Call read_from(int fd, int64_t count) { return with_fd(Op::kRead, fd, count); }
Call seek(int fd, int64_t offset) { return with_fd(Op::kSeek, fd, offset); }

// Both paths must lie in the same folder, since the model throws for a rename between two.
Call rename_to(std::string from, std::string to) {
  Call c;
  c.op = Op::kRename;
  c.path = std::move(from);
  c.target = std::move(to);
  return c;
}

Call unlink_path(std::string path) {
  Call c;
  c.op = Op::kUnlink;
  c.path = std::move(path);
  return c;
}

// Two messages in one write of more than a sector: 12 lines and "/EX",
// then 14 lines and "/EX", each line 20 bytes.
std::string two_messages() {
  // Counting from 10 keeps each number at two digits, so a line is 5 + 2 + 12 + 1 = 20 bytes. The
  // first message is 12 * 20 + 4 = 244 bytes and the second 14 * 20 + 4 = 284, 528 in all, which
  // is over kSector. The cut points written out in the cases rest on these lengths.
  std::string bytes;
  for (int i = 0; i < 26; ++i) {
    bytes += "line " + std::to_string(10 + i) + std::string(12, ' ') + "\n";
    if (i == 11 || i == 25) bytes += "/EX\n";
  }
  return bytes;
}
const std::string kLong = two_messages();

// One run with its expected states. Each state lists only what differs from `before`, so `{}` is
// the folder unchanged and `std::nullopt` a file that is gone.
struct ModelCase : test::NamedRow {
  // The model knows only the folders that these paths name. A run that creates a file in TORVIN
  // therefore starts with some file there, such as "TORVIN/torvin.hlp".
  Files before;
  std::vector<Call> calls;
  // What a power cut after the last call leaves on each disk.
  std::vector<Changes> ordered;
  std::vector<Changes> weak;
};

// The text is used literally, "<PID>" included; the model needs only the same path in the open,
// the rename and the expected states.
const std::string kNewFilter = "TORVIN/Q1ABC.flt.<PID>.new";

// The states follow from counting prefixes. For the rename of unsynced bytes, two folder changes
// give three prefixes and one write gives two, so six pairs; while the new file is missing its
// bytes do not show, which leaves five states. With one change in each of two folders, the ordered
// disk has one sequence and three states, the weak disk 2 * 2 = 4.
const ModelCase kCases[] = {
    {"an_append_since_the_last_sync_may_be_lost",
     {{"import.txt", "old\n"}},
     {open_file(3, "import.txt", false, true), write_to(3, "new\n")},
     {{}, {{"import.txt", "old\nnew\n"}}},
     {{}, {{"import.txt", "old\nnew\n"}}}},
    {"a_synced_write_stays",
     {{"import.txt", "old\n"}},
     {open_file(3, "import.txt", false, true), write_to(3, "new\n"), sync(3)},
     {{{"import.txt", "old\nnew\n"}}},
     {{{"import.txt", "old\nnew\n"}}}},
    {"writes_are_lost_newest_first",
     {{"import.txt", "old\n"}},
     {open_file(3, "import.txt", false, true), write_to(3, "a\n"), write_to(3, "b\n")},
     {{}, {{"import.txt", "old\na\n"}}, {{"import.txt", "old\na\nb\n"}}},
     {{}, {{"import.txt", "old\na\n"}}, {{"import.txt", "old\na\nb\n"}}}},
    // The weak disk cuts it after the first message (244 bytes), at the
    // line end before its middle (264) and inside the line after (265).
    {"a_long_write_may_be_kept_in_part_on_the_weak_disk",
     {{"import.txt", "old\n"}},
     {open_file(3, "import.txt", false, true), write_to(3, kLong)},
     {{}, {{"import.txt", "old\n" + kLong}}},
     {{},
      {{"import.txt", "old\n" + kLong.substr(0, 244)}},
      {{"import.txt", "old\n" + kLong.substr(0, 264)}},
      {{"import.txt", "old\n" + kLong.substr(0, 265)}},
      {{"import.txt", "old\n" + kLong}}}},
    {"a_write_of_one_sector_is_kept_whole_or_not_at_all",
     {{"import.txt", "old\n"}},
     {open_file(3, "import.txt", false, true), write_to(3, kLong.substr(0, kSector))},
     {{}, {{"import.txt", "old\n" + kLong.substr(0, kSector)}}},
     {{}, {{"import.txt", "old\n" + kLong.substr(0, kSector)}}}},
    {"folder_changes_reach_the_ordered_disk_in_program_order",
     {{"TORVIN/torvin.hlp", "help"}, {"request.txt", "req"}},
     {open_file(3, "TORVIN/torvin.jnl", true), unlink_path("request.txt")},
     {{}, {{"TORVIN/torvin.jnl", ""}}, {{"TORVIN/torvin.jnl", ""}, {"request.txt", std::nullopt}}},
     {{},
      {{"TORVIN/torvin.jnl", ""}},
      {{"request.txt", std::nullopt}},
      {{"TORVIN/torvin.jnl", ""}, {"request.txt", std::nullopt}}}},
    {"a_new_file_with_its_bytes_synced_may_still_be_missing",
     {{"TORVIN/torvin.hlp", "help"}},
     {open_file(3, "TORVIN/torvin.jnl", true), pwrite_to(3, "mark", 0), sync(3)},
     {{}, {{"TORVIN/torvin.jnl", "mark"}}},
     {{}, {{"TORVIN/torvin.jnl", "mark"}}}},
    {"a_new_file_stays_once_its_folder_is_synced",
     {{"TORVIN/torvin.hlp", "help"}},
     {open_file(3, "TORVIN/torvin.jnl", true), pwrite_to(3, "mark", 0), sync(3), open_file(4, "TORVIN"), sync(4)},
     {{{"TORVIN/torvin.jnl", "mark"}}},
     {{{"TORVIN/torvin.jnl", "mark"}}}},
    {"a_rename_may_be_lost_but_not_the_synced_bytes_it_names",
     {{"TORVIN/Q1ABC.flt", "old"}},
     {open_file(3, kNewFilter, true), write_to(3, "new"), sync(3), close_fd(3),
      rename_to(kNewFilter, "TORVIN/Q1ABC.flt")},
     {{}, {{kNewFilter, "new"}}, {{"TORVIN/Q1ABC.flt", "new"}}},
     {{}, {{kNewFilter, "new"}}, {{"TORVIN/Q1ABC.flt", "new"}}}},
    {"a_rename_of_unsynced_bytes_may_leave_an_empty_file",
     {{"TORVIN/Q1ABC.flt", "old"}},
     {open_file(3, kNewFilter, true), write_to(3, "new"), close_fd(3), rename_to(kNewFilter, "TORVIN/Q1ABC.flt")},
     {{}, {{kNewFilter, ""}}, {{kNewFilter, "new"}}, {{"TORVIN/Q1ABC.flt", ""}}, {{"TORVIN/Q1ABC.flt", "new"}}},
     {{}, {{kNewFilter, ""}}, {{kNewFilter, "new"}}, {{"TORVIN/Q1ABC.flt", ""}}, {{"TORVIN/Q1ABC.flt", "new"}}}},
    // The ordered disk keeps the host folder's change with the later one
    // that the sync made durable; the weak disk keeps each folder apart.
    {"a_folder_sync_keeps_every_earlier_change_on_the_ordered_disk_only",
     {{"TORVIN/torvin.hlp", "help"}, {"request.txt", "req"}},
     {unlink_path("request.txt"), open_file(3, "TORVIN/torvin.jnl", true), open_file(4, "TORVIN"), sync(4)},
     {{{"TORVIN/torvin.jnl", ""}, {"request.txt", std::nullopt}}},
     {{{"TORVIN/torvin.jnl", ""}}, {{"TORVIN/torvin.jnl", ""}, {"request.txt", std::nullopt}}}},
    {"a_removed_file_may_come_back",
     {{"TORVIN/Q1ABC.flt", "old"}},
     {unlink_path("TORVIN/Q1ABC.flt")},
     {{}, {{"TORVIN/Q1ABC.flt", std::nullopt}}},
     {{}, {{"TORVIN/Q1ABC.flt", std::nullopt}}}},
    {"a_truncation_since_the_last_sync_may_be_lost",
     {{"TORVIN/torvin.jnl", "mark"}},
     {open_file(3, "TORVIN/torvin.jnl"), truncate_to(3, 0)},
     {{}, {{"TORVIN/torvin.jnl", ""}}},
     {{}, {{"TORVIN/torvin.jnl", ""}}}},
    // A store read to its end, then its second record written over.
    {"a_write_goes_where_reads_and_seeks_left_the_descriptor",
     {{"TORVIN/torvin.dat", "AAAAAAAAAAAABBBBBBBBBBBB"}},
     {open_file(3, "TORVIN/torvin.dat"), read_from(3, 24), seek(3, 12), write_to(3, "CCCCCCCCCCCC")},
     {{}, {{"TORVIN/torvin.dat", "AAAAAAAAAAAACCCCCCCCCCCC"}}},
     {{}, {{"TORVIN/torvin.dat", "AAAAAAAAAAAACCCCCCCCCCCC"}}}},
};

// Lets a case list its states in any order. Duplicates are kept, so a state that the model
// returned twice would still fail the comparison.
std::vector<Changes> sorted(std::vector<Changes> states) {
  std::sort(states.begin(), states.end());
  return states;
}

class PowerCutAfterTheLastCall : public ::testing::TestWithParam<ModelCase> {};

TEST_P(PowerCutAfterTheLastCall, LeavesTheStatesOfEachDisk) {
  const ModelCase& c = GetParam();
  Replay replay(c.before);
  // The calls share one replay and must go in run order, as each relies on the descriptors and
  // files left by those before it.
  for (const Call& call : c.calls) replay.apply(call);
  // `power_cut` is const, so asking for one disk leaves the replay as it was for the other.
  EXPECT_EQ(sorted(replay.power_cut(Disk::kOrdered)), sorted(c.ordered));
  EXPECT_EQ(sorted(replay.power_cut(Disk::kWeak)), sorted(c.weak));
}

// gtest needs the generated names to be unique and made of letters, digits and underscores, which
// limits what a row may be called.
INSTANTIATE_TEST_SUITE_P(Runs, PowerCutAfterTheLastCall, ::testing::ValuesIn(kCases), test::ByName());

TEST(CrashStates, GivesEachStateOnceAtTheFirstPointThatLeavesIt) {
  // The open changes nothing on the disk, so the unchanged folder is counted once, at 0 calls. The
  // first write adds a state at 2, the sync only rules out the older one, and the second write
  // adds the last at 4.
  const std::vector<Call> calls = {open_file(3, "import.txt", false, true), write_to(3, "a\n"), sync(3),
                                   write_to(3, "b\n")};
  const std::vector<State> states = crash_states({{"import.txt", "old\n"}}, calls, Disk::kOrdered);
  // Must stop the test on a mismatch, because the lines below index the vector.
  ASSERT_EQ(states.size(), 3U);
  EXPECT_EQ(states[0].changes, Changes{});
  EXPECT_EQ(states[0].calls_made, 0U);
  // The outer parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(states[1].changes, (Changes{{"import.txt", "old\na\n"}}));
  EXPECT_EQ(states[1].calls_made, 2U);
  EXPECT_EQ(states[2].changes, (Changes{{"import.txt", "old\na\nb\n"}}));
  EXPECT_EQ(states[2].calls_made, 4U);
}

TEST(Replay, WithNothingLostGivesTheFilesAsTheCallsLeaveThem) {
  Replay replay(Files{{"TORVIN/Q1ABC.flt", "old"}, {"request.txt", "req"}});
  // Nothing is synced in this run, yet every change must show, as `files` ignores what a power cut
  // could lose.
  for (const Call& call : {open_file(3, kNewFilter, true), write_to(3, "new"), close_fd(3),
                           rename_to(kNewFilter, "TORVIN/Q1ABC.flt"), unlink_path("request.txt")})
    replay.apply(call);
  // Compares the whole map, so a leftover temporary name or request.txt would fail it too.
  EXPECT_EQ(replay.files(), (Files{{"TORVIN/Q1ABC.flt", "new"}}));
}

TEST(Replay, RefusesACallOnADescriptorItDidNotSeeOpened) {
  Replay replay(Files{{"import.txt", "old\n"}});
  // Descriptor 7 has no open before it, so the model has no file to apply the write to.
  EXPECT_THROW(replay.apply(write_to(7, "x")), std::invalid_argument);
}

}  // namespace
}  // namespace torvin::fault::crash
