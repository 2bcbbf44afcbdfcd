#!/usr/bin/env python3
"""Write the sample message directory examples/host/dirmes.sys.

The file is a row of 194-byte records: one header record of the host BBS,
which TorVin never reads, then one record per message, oldest first, with
increasing message numbers. All values below are fixed, so every run writes
the same bytes.

Layout of a message record (little-endian integers):

    offset  width  field
         0      1  type        'B' bulletin, 'P' personal message
         1      1  status      'K' killed and 'A' archived are never listed
         2      4  number      message number
         6      4  size        message size in bytes
        10      4  (unused)
        14      7  origin      BBS the message came from; empty = entered here
        21     41  via         routing address, e.g. "AMSAT.WW"
        62      7  from        sender callsign
        69      7  to          addressee
        76     13  bid         bulletin id
        89     61  title       may fill the field, then it has no NUL
       150      1  attributes  bit 0: 7plus file
       151     15  (unused)
       166      4  date        seconds since 1970-01-01 00:00:00 UTC
       170     24  (unused)

Usage, from the top of the work tree:

    python3 tools/make_sample_dirmes.py [output path]
"""

import calendar
import os
import struct
import sys
import time

RECORD_SIZE = 194
# type, status, number, size, unused, origin, via, from, to, bid, title,
# attributes, unused, date, unused
RECORD_FORMAT = "<ccii4s7s41s7s7s13s61sB15si24s"
FIRST_NUMBER = 4101
DEFAULT_OUTPUT = os.path.join("examples", "host", "dirmes.sys")

# Width of each text field; a text may use the whole width only where the
# field has no NUL to spare (the title), the others keep room for one.
TEXT_LIMITS = {"origin": 6, "via": 40, "from": 6, "to": 6, "bid": 12,
               "title": 61}

SEVEN_PLUS = 0x01

# One row per message, oldest first; the numbers are counted from
# FIRST_NUMBER. The host BBS is Q9BBS; Q8BBS and Q6BBS are its neighbours.
# Columns: type, status, size, origin, via, from, to, bid, title,
#          attributes, date (UTC, "YYYY-MM-DD HH:MM").
MESSAGES = [
    ("B", "Y", 1822, "Q8BBS", "WW", "Q2XYZ", "ALL", "21034_Q8BBS",
     "Weekly packet net, Thursday 19:00 local", 0, "2026-12-08 07:45"),
    ("B", "Y", 3410, "Q6BBS", "AMSAT.WW", "Q5RST", "KEPS", "K349_Q6BBS",
     "2Line Orbital Elements 349.AMSAT", 0, "2026-12-08 09:10"),
    ("P", "Y", 612, "", "", "Q1ABC", "Q3KLM", "",
     "Re: antenna tuner", 0, "2026-12-08 11:32"),
    ("B", "Y", 2288, "Q8BBS", "EU", "Q4DEF", "WX", "WX1208_Q8BBS",
     "Weather outlook for the coming weekend", 0, "2026-12-08 14:05"),
    ("P", "Y", 945, "Q8BBS", "Q9BBS.#XX.EU", "Q2XYZ", "Q1ABC", "",
     "Sked on 2 m tomorrow?", 0, "2026-12-08 17:20"),
    ("B", "Y", 5120, "", "DL.EU", "Q3KLM", "DX", "4106_Q9BBS",
     "DX cluster spots, week 49", 0, "2026-12-09 06:50"),
    ("B", "K", 780, "Q6BBS", "WW", "Q6MNO", "ALL", "",
     "test test test", 0, "2026-12-09 08:15"),
    ("P", "Y", 1502, "Q6BBS", "Q9BBS.#XX.EU", "Q5RST", "Q4DEF", "",
     "Your QSL card arrived", 0, "2026-12-09 10:40"),
    ("B", "Y", 41288, "Q6BBS", "AMSAT.WW", "Q5RST", "KEPS", "K7P349_Q6BBS",
     "7PLUS: keps349.zip part 1 of 2", SEVEN_PLUS, "2026-12-09 12:00"),
    ("B", "Y", 39817, "Q6BBS", "AMSAT.WW", "Q5RST", "KEPS", "K7Q349_Q6BBS",
     "7PLUS: keps349.zip part 2 of 2", SEVEN_PLUS, "2026-12-09 12:02"),
    ("B", "Y", 1260, "Q8BBS", "OESTERREICH", "Q7UVW", "SALE", "S1209_Q8BBS",
     "Selling: 2 m / 70 cm handheld, little used", 0, "2026-12-09 15:33"),
    ("B", "N", 2980, "Q8BBS", "EU", "Q2XYZ", "PACKET", "P4112_Q8BBS",
     "Node map update: new links to the relay", 0, "2026-12-09 19:10"),
    ("P", "F", 733, "", "Q8BBS.#XX.EU", "Q1ABC", "Q2XYZ", "",
     "Re: Sked on 2 m tomorrow?", 0, "2026-12-09 20:45"),
    ("B", "Y", 1894, "Q6BBS", "NA", "Q6MNO", "DX", "DX4114_Q6BBS",
     "Island expedition planned for February", 0, "2026-12-10 07:05"),
    ("B", "A", 2210, "Q8BBS", "EU", "Q4DEF", "WX", "WX1210_Q8BBS",
     "Frost warning for the valleys tonight", 0, "2026-12-10 09:30"),
    ("B", "Y", 655, "", "", "Q9BBS", "ALL", "4116_Q9BBS",
     "BBS maintenance on Saturday 08:00-10:00", 0, "2026-12-10 12:00"),
    ("P", "Y", 1120, "Q8BBS", "Q9BBS.#XX.EU", "Q3KLM", "Q1ABC", "",
     "Club meeting minutes, November", 0, "2026-12-10 16:48"),
    # This title fills its 61-byte field exactly.
    ("B", "Y", 3075, "Q6BBS", "WW", "Q5RST", "LINUX", "L4118_Q6BBS",
     "Howto: running a packet node on a small single-board computer", 0,
     "2026-12-11 08:22"),
    ("B", "Y", 980, "Q8BBS", "EU", "Q7UVW", "SALE", "",
     "Wanted: old crystal filters", 0, "2026-12-11 10:15"),
    ("P", "K", 402, "", "", "Q4DEF", "Q1ABC", "",
     "hello", 0, "2026-12-11 11:00"),
    ("B", "Y", 15744, "Q6BBS", "AMSAT.WW", "Q6MNO", "AMSAT", "A4121_Q6BBS",
     "7PLUS: satellite pass tables for December", SEVEN_PLUS,
     "2026-12-11 13:40"),
    ("B", "Y", 1430, "Q8BBS", "DL.EU", "Q2XYZ", "CONTES", "C4122_Q8BBS",
     "Results of the autumn VHF contest", 0, "2026-12-11 18:05"),
    ("P", "Y", 870, "Q8BBS", "Q9BBS.#XX.EU", "Q7UVW", "Q3KLM", "",
     "Re: Club meeting minutes, November", 0, "2026-12-12 07:30"),
    ("B", "Y", 2604, "Q6BBS", "AMSAT.WW", "Q5RST", "KEPS", "K352_Q6BBS",
     "2Line Orbital Elements 352.AMSAT", 0, "2026-12-12 09:00"),
    ("B", "Y", 1711, "", "EU", "Q1ABC", "ALL", "4125_Q9BBS",
     "Looking for a 9k6 modem schematic", 0, "2026-12-12 12:25"),
    ("P", "Y", 540, "Q8BBS", "Q9BBS.#XX.EU", "Q2XYZ", "Q1ABC", "",
     "73 and thanks for the QSO", 0, "2026-12-12 19:50"),
    ("B", "Y", 2345, "Q8BBS", "OESTERREICH", "Q4DEF", "WX", "WX1213_Q8BBS",
     "Snow report for the alpine passes", 0, "2026-12-13 06:40"),
    ("B", "N", 820, "Q6BBS", "WW", "Q6MNO", "ALL", "T4128_Q6BBS",
     "TEST please ignore", 0, "2026-12-13 09:05"),
    ("P", "N", 1377, "", "", "Q3KLM", "Q4DEF", "",
     "Borrowed power supply", 0, "2026-12-13 11:11"),
    # Bit 1 of the attributes is set here, bit 0 is not: no 7plus file.
    ("B", "N", 2890, "Q8BBS", "EU", "Q2XYZ", "PACKET", "P4130_Q8BBS",
     "New 9k6 user port on Q8BBS", 0x02, "2026-12-14 08:00"),
    ("B", "N", 1096, "Q6BBS", "NA", "Q7UVW", "DX", "DX4131_Q6BBS",
     "Beacon on 6 m heard across the ocean", 0, "2026-12-14 14:30"),
    ("B", "N", 24510, "", "WW", "Q9BBS", "ALL", "4132_Q9BBS",
     "7PLUS: BBS user guide, part 1 of 1", SEVEN_PLUS, "2026-12-15 10:00"),
    ("P", "N", 688, "", "Q6BBS.#XX.EU", "Q1ABC", "Q5RST", "",
     "Keps question", 0, "2026-12-15 17:40"),
    ("B", "N", 1522, "Q8BBS", "EU", "Q4DEF", "WX", "WX1216_Q8BBS",
     "Storm warning for the coast, Wednesday", 0, "2026-12-16 07:20"),
    ("B", "N", 990, "Q8BBS", "EU", "Q7UVW", "SALE", "",
     "For sale: rotator with control box", 0, "2026-12-16 13:10"),
    ("P", "N", 1204, "Q6BBS", "Q9BBS.#XX.EU", "Q5RST", "Q1ABC", "",
     "Re: Keps question", 0, "2026-12-17 09:45"),
    ("B", "N", 3311, "Q6BBS", "AMSAT.WW", "Q5RST", "AMSAT", "A4137_Q6BBS",
     "New cubesat launched, downlink on 435 MHz", 0, "2026-12-18 11:00"),
    ("P", "N", 455, "Q8BBS", "Q6BBS.#XX.EU", "Q2XYZ", "Q6MNO", "",
     "Meeting on Friday", 0, "2026-12-19 16:20"),
    ("B", "N", 2780, "Q8BBS", "DL.EU", "Q3KLM", "ALL", "H4139_Q8BBS",
     "Christmas net on 80 m, 24 December 16:00 local time", 0,
     "2026-12-20 10:30"),
    ("B", "N", 1402, "Q6BBS", "NA", "Q6MNO", "DX", "DX4140_Q6BBS",
     "Pacific DXpedition QSL route", 0, "2026-12-21 08:15"),
]


def utc_seconds(stamp):
    """Seconds since 1970 for a "YYYY-MM-DD HH:MM" time in UTC."""
    return calendar.timegm(time.strptime(stamp, "%Y-%m-%d %H:%M"))


def text(value, name):
    """The bytes of a text field; struct.pack pads them with NULs."""
    if len(value) > TEXT_LIMITS[name]:
        raise ValueError(f"{name} too long: {value!r}")
    return value.encode("ascii")


def header_record():
    """The host's own first record; TorVin skips it."""
    data = b"Q9BBS message directory (sample)"
    return data.ljust(RECORD_SIZE, b"\0")


def message_record(number, row):
    (mtype, status, size, origin, via, sender, to, bid, title, attributes,
     stamp) = row
    record = struct.pack(
        RECORD_FORMAT,
        mtype.encode("ascii"),
        status.encode("ascii"),
        number,
        size,
        b"",                      # 10..13 unused
        text(origin, "origin"),
        text(via, "via"),
        text(sender, "from"),
        text(to, "to"),
        text(bid, "bid"),
        text(title, "title"),
        attributes,
        b"",                      # 151..165 unused
        utc_seconds(stamp),
        b"",                      # 170..193 unused
    )
    assert len(record) == RECORD_SIZE
    return record


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_OUTPUT
    records = [header_record()]
    for index, row in enumerate(MESSAGES):
        records.append(message_record(FIRST_NUMBER + index, row))
    with open(output, "wb") as out:
        out.write(b"".join(records))
    print(f"{output}: {len(MESSAGES)} messages, "
          f"{len(records) * RECORD_SIZE} bytes")


if __name__ == "__main__":
    main()
