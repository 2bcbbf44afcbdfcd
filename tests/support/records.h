// The records of the host's binary files as the tests build them: the one
// place of the tests that knows the 194-byte directory record and the
// 12-byte bookmark record, written out here on their own rather than taken
// from the program's layouts, so that a wrong offset there shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvin::test {

// One 194-byte message directory record, built field by field and encoded
// little-endian. Text fields are written up to their width; a text as long as
// its field has no NUL. `filler` goes into every byte the program never
// interprets, so a test can show that those bytes change nothing.
struct Msg {
  char type = 'B';
  char status = 'N';
  int32_t number = 0;
  int32_t size = 0;
  std::string origin;  // 7 bytes; empty marks a local message
  std::string via;     // 41 bytes
  std::string from;    // 7 bytes
  std::string to;      // 7 bytes
  std::string bid;     // 13 bytes
  std::string title;   // 61 bytes
  uint8_t attributes = 0;
  int32_t date = 0;
  uint8_t filler = 0;

  std::string bytes() const;
};

// The whole dirmes.sys: a header record, then the messages in order.
std::string dirmes(const std::vector<Msg>& messages);

// A 12-byte bookmark record: callsign, NUL padding to 8 bytes, number (LE).
std::string bookmark(const std::string& callsign, int32_t next_number);

}  // namespace torvin::test
