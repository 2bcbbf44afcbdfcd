// Messages that several end-to-end tests build their boards from: local
// bulletins to ALL from Q5DEF, all dated at noon of one day, so that every
// listing line shows the same date column "231114" and the same "L".
#pragma once

#include <cstdint>
#include <string>

#include "host.h"

namespace torvin::test {

constexpr int32_t kNoon231114 = 1699963200;  // 2023-11-14 12:00:00 UTC

// A message of a board, by the fields of its listing line in their order
// (type, number, size, addressee, routing, sender), then its origin (empty:
// entered locally), bid and title, flag byte and date; status 'N'.
inline Msg message(char type, int32_t number, int32_t size, const std::string& to, const std::string& via,
                   const std::string& from, const std::string& origin, const std::string& bid, const std::string& title,
                   uint8_t attributes = 0, int32_t date = 0) {
  Msg m;
  m.type = type;
  m.number = number;
  m.size = size;
  m.to = to;
  m.via = via;
  m.from = from;
  m.origin = origin;
  m.bid = bid;
  m.title = title;
  m.attributes = attributes;
  m.date = date;
  return m;
}

// A local bulletin ('B', status 'N', no origin) to ALL from Q5DEF, dated
// kNoon231114, with this number, size and title.
inline Msg Bulletin(int32_t number, int32_t size, const std::string& title) {
  Msg m;
  m.type = 'B';
  m.status = 'N';
  m.number = number;
  m.size = size;
  m.to = "ALL";
  m.from = "Q5DEF";
  m.date = kNoon231114;
  m.title = title;
  return m;
}

}  // namespace torvin::test
