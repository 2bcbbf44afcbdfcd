#!/usr/bin/env python3
"""Write the raw seed inputs of the six fuzz targets.

    tools/make_fuzz_seeds.py OUTDIR

writes OUTDIR/wildcard, OUTDIR/filter, OUTDIR/request, OUTDIR/listing,
OUTDIR/mark and OUTDIR/log:
the cases of the unit and end-to-end tests and of the sample host, and a
few picked by hand, each in the input form of its target. The checked-in
corpora in fuzz/corpus/ are these seeds minimised by libFuzzer, e.g.

    build/fuzz/fuzz/listing_fuzz -merge=1 fuzz/corpus/listing OUTDIR/listing
"""
import os
import struct
import sys

S = sys.argv[1]
R = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
for target in ("wildcard", "filter", "request", "listing", "mark", "log"):
    os.makedirs(os.path.join(S, target), exist_ok=True)


def put(target, name, data):
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(S, target, name), "wb") as f:
        f.write(data)

# --- wildcard: pattern NUL text
wc = [("Q1*","Q1ABC"),("*","") ,("**","ANY"),("","A"),("ALL","AL"),("?",""),("A?C","ABC"),
      ("AB*C","ABCX"),("*X*X*","AXBXC"),("*A*B","AAAA"),("[^A-M]*","NEWS"),("[ABC]","D"),
      ("[]A]","]"),("[-A]","-"),("[A-]","A"),("[^]]","X"),("[^-]","-"),("[0-9A-Z]","5"),
      ("[Z-A]","M"),("[Z-A-C]","A"),("[A-C-E]","D"),("[A--]","-"),("[A-]]","-]"),("[^-A-C]","B"),
      ("[*]","*"),("[[]","["),("[\\]","\\"),("\\*","*"),("\\?","A"),("\\[X","[X"),("A\\","A\\"),
      ("[QX]?[0-9]*","QX0ABC"),("[","A"),("[^",""),("[]","]"),("[AB","AX"),("[A-","-"),
      ("[A-\xff]","\xff"),("[\x80-Z]","\x80"),("*\xe4*","X\xe4Y"),
      ("*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B","A"*61),("*?*?*?[A-Z]*\\*","ab*cDe*")]
for i,(p,t) in enumerate(wc): put('wildcard', 'w%02d' % i, p+"\0"+t)

# --- filter: a saved filter file
flt = ["-----\n- > SALE\n+ > ALL ! s *TEST*\n-----\n",
       "-----\nlinelen 60\nmaxlines 5\n- > KEPS\nshow\n-----\n",
       "-----\n- LOC\n- S *RUN*\n", "-----\n- 7P loc\n", "-----\n-\t>\tALL\n",
       "-----\n- > ALL <\n- s\n", "-----\n- > ALL !\n", "-----\n- > < \n- s !\n- < s\n",
       "-----\n- > * ! s *ELEMENTS*\n", "-----\n-" + " 7p"*63 + "\n", "-----\n- > ALL !" + " 7p"*62 + "\n",
       "-----\n- > ALL <\n" * 3, "-----\r\n- > ALL\r\n-----\r\n- > KEPS\n",
       "-----\n- s " + "*"*251 + "\n- > KEPS\n", "-----\n- s [\n- > [[[[\n- @ [^\n- < [A-\n",
       "-----\n- s [\x80-Z]*\n- $ [\x80-\xff]*\n", "-----\n- s " + "*A"*120 + "*B\n",
       "-----\n- > ALL\0junk\nlinelen 46\0 shows\n", "-----\nlinelen 45\n", "-----\nlinelen 99999999999\n",
       "-----\nmaxlines -1\n", "-----\nlinelen\n", "-----\n+ foo\n", "-----\n\x80\x81\n", "-----\nAAAAAAAAA\n",
       "-----\n" + "- > NOBODY\n"*20, "-----\ndelete\n- > ALL\n", "-----\nsave\nshow\n+ @ EU ! < Q1*\n-----\n",
       "-----\n+ > *\n+ < *\n-----\n", "-----\n- > *\n- < *\n- loc\n- 7p\n- s *\n- @ *\n- $ *\n-----\n",
       "-----\n- @ ?*\n- @ WWWWWW\n- s \\*\n- s [[[[[\n- s [A-\xff]\n", "/EX\n-----\n- > ALL\n",
       "-----\n\n   \n\t\t\n \r\n\v\f\n- > ALL\n  \t  \n-----\n", "----- my filter\n- > KEPS\n------\n- > X\n",
       "no filter here\n", "-----\nmaxlines 0\nlinelen 78\n-----\n", "-----\n- > " + "X"*300 + "\n"]
for i,t in enumerate(flt): put('filter', 'f%02d' % i, t)

# --- request: init.srv, send line, title, routing line
init = open(os.path.join(R, 'examples/host/init.srv'), 'rb').read()
put('request', 'init', init)
lines = ["SP TORVIN < Q1ABC\n","SP TORVIN <Q1ABC\n","SP  TORVIN   <   q1abc  rest\n","SP TORVIN < Q1ABCDEFG\n",
         "SP TORVIN<Q1ABC\n","SP TORVIN @ Q9BBS < Q1ABC\n","350\n","  +350\n","-1 q2xyz @ q9bbs\n",
         "350 Q2 XYZ@Q9BBS\n","350 Q2XYZABC@Q9BBS\n","350 Q2XYZAB@Q9BBS\n","350 Q2XYZ@Q9BBS.EU\n","350 @Q9BBS\n",
         "350 Q2XYZ@\n","350abc\n","4294967296\n","-2147483649\n","HELP\n","hElP\n","HELP","HELP me\n","- 5\n",
         "R:261221/1200z @:Q9BBS.#XX.EU.WW #:1234\n","R:261221/1200z 1234@q8bbs.eu\n","R:261221 @\n",
         "R:261221 @:LONGNAME.EU\n","R:261221 no at sign\n","R:261221 @Q9BBS","r:261221 @Q9BBS\n",
         "R:261221/0915z @:Q9BBS.#XX.EU.WW #:23145 $:23145_Q9BBS\n", "R:" + "@"*260 + "\n"]
for i,l in enumerate(lines): put('request', 'l%02d' % i, l)
short = "Q9BBS\nQ9BBS.#XX.EU.WW\nEU\n./users/\n./\n./msg/\n./fwd/\n30\n60\n250000\n500\n20\nTORVIN\nimport.txt\n"
put('request', 'short', short)
put('request', 'comments', "# a\n#\n\n\n  ./  x\n" + "#"*300 + "\n./dir/with/a/long/name/" + "x"*250 + "\n")
put('request', 'crlf', short.replace("\n", "\r\n"))
put('request', 'nul', "Q9BBS\0x\n" + "\n"*12 + "imp\0ort.txt\n")
put('request', 'noend', short[:-1])

# --- listing: a dirmes.sys; the target takes the header's "from" field as the sender
def rec(typ='B', status='N', number=0, size=0, origin='', via='', frm='', to='', bid='', title='', attr=0, date=0, filler=0):
    r = bytearray([filler]*194)
    r[0] = ord(typ); r[1] = ord(status)
    struct.pack_into('<i', r, 2, number); struct.pack_into('<i', r, 6, size)
    def text(off, width, s):
        b = s.encode('latin-1')[:width]
        r[off:off+width] = b + b'\0'*(width-len(b))
    text(14, 7, origin); text(21, 41, via); text(62, 7, frm); text(69, 7, to); text(76, 13, bid); text(89, 61, title)
    r[150] = attr; struct.pack_into('<i', r, 166, date)
    return bytes(r)
hdr = rec('H', 'H', 0, 0, '', '', 'Q1ABC', '', '', 'header')
board = [rec('B','N',101,100,'Q2BBS','WW','Q2XYZ','ALL','101_Q2XYZ','Hello all'),
         rec('B','N',102,2000,'','EU.NOR','Q3DEF','KEPS','102_Q3DEF','Orbital elements for week 12',1),
         rec('P','N',103,50,'Q4BBS','','Q4GHI','Q1ABC','','Private note'),
         rec('B','N',104,7,'Q5BBS','WW','Q5JKL','ALL','104_Q5JKL','Test run of the new beacon', 0, 1700000000)]
put('listing', 'board', hdr + b''.join(board))
put('listing', 'empty', b'')
put('listing', 'onebyte', b'B')
put('listing', 'header', hdr)
put('listing', 'partial', hdr + board[0] + board[1][:100])
ctl = [rec('B','N',30,1,'', 'E\x01U', 'Q5\x7f', 'AL\nL', '', 'Hi\r\n/EX\nSP X < Y'),
       rec('\n','N',31,1,'', '', 'Q5DEF', 'Q1ABC', '', '\x1b[2Jclear'),
       rec('B','N',32,1,'', '', 'Q5DEF', 'ALL', '', 'caf\xe9 \x80\xff'),
       rec('\x7f','N',33,1,'', '\x01.EU', 'Q5DEF', 'Q1ABC', '', '\ttab'),
       rec('B','N',34,1,'', '\x7f\x7f', '\x1f', '\x01', '', '\x01\x02\x03', 0, 1700000000)]
put('listing', 'control', hdr + b''.join(ctl))
full = [rec('B','N',40,99999,'Q6BBS','W'*41,'Q5DEFGH','Q6ABCDE','B'*13,'T'*61, 0xff, 0x7fffffff, 0xff),
        rec('P','N',41,-5,'Q6BBS','A.B.C.D.E.F','Q1ABC','Q7XYZ','','to someone', 0, -1),
        rec('B','K',42,1,'','WW','Q5DEF','ALL','','killed'),
        rec('B','A',43,1,'','WW','Q5DEF','ALL','','archived'),
        rec('P','N',44,1,'','','Q5DEF','q1abc','','lower case'),
        rec('B','N',-2147483648,-2147483648,'','','Q5DEF','ALL','','min', 0, -2147483648)]
put('listing', 'fields', hdr + b''.join(full))
put('listing', 'order', hdr + b''.join([rec('B','N',n,1,'','WW','Q5DEF','ALL','','n%d'%n) for n in (5,3,9,0,-1,7)]))
ex = open(os.path.join(R, 'examples/host/dirmes.sys'), 'rb').read()
put('listing', 'example_head', ex[:194*6])
put('listing', 'example_tail', ex[:194] + ex[-194*5:])
# past one read chunk of 50 records, with a partial last record
put('listing', 'chunk', hdr + b''.join([rec('B' if n % 3 else 'P','N',n,n*10,'' if n % 4 else 'Q2BBS','EU.W%d'%n,'Q5DEF','ALL' if n % 3 else 'Q1ABC','%d_Q5DEF'%n,'message %d'%n, n & 1, 1700000000 + n*86400) for n in range(1, 51)]) + b'B'*97)


# --- mark: a mark's text, NUL, the import file's bytes
def mark(inode, start, head, bound, end=0, tail=b'', foreign=0):
    def n(v): return b'%020d' % v
    def h(b, width): return b.hex().encode() + b'-' * (2 * (width - len(b)))
    t = (b'TORVIN mark 3\nfile ' + n(2049) + b' ' + n(inode) + b' ' + n(start) + b'\nhead ' + h(head, 64) +
         b'\nbound ' + n(bound) + b'\nend ' + n(end) + b' ' + h(tail, 32) + b'\nforeign ' + b'%d' % foreign +
         b'\nsum ')
    x = 14695981039346656037
    for c in t:
        x = ((x ^ c) * 1099511628211) & 0xffffffffffffffff
    return t + b'%016x\n' % x
old = b'SP Q5OLD\nOld\n/EX\n'
answer = b'#\nSP Q1ABC < TORVIN\nTorVin reply\n   101 B   100 ALL    WW     Q2XYZ  231114 Hello all/EX\n/EX\n'
s0 = len(old)
end = s0 + len(answer)
put('mark', 'whole', mark(7, s0, answer[:64], end, end, answer[-32:]) + b'\0' + old + answer)
put('mark', 'half', mark(7, s0, answer[:64], s0 + 4096) + b'\0' + old + answer[:70])
put('mark', 'appended', mark(7, s0, answer[:64], end, end, answer[-32:]) + b'\0' + old + answer + b'SP Q2\r\nX\r\n/EX\r\n')
put('mark', 'foreign', mark(7, s0, answer[:64], s0 + 4096, 0, b'', 1) + b'\0' + old + answer)
put('mark', 'message', mark(7, s0, answer[:64], s0 + 4096) + b'\0' + old + answer)
put('mark', 'emptied', mark(7, s0, answer[:64], s0 + 4096) + b'\0')
put('mark', 'senseless', mark(7, s0, answer[:64], s0 + 10) + b'\0' + old + answer)
put('mark', 'empty', b'')
put('mark', 'older', b'TORVIN mark 2\nfile 1 2 3\n\0' + old)

# --- log: a run log, as the report reads it
line = 'time=2026-12-24T08:00:00Z request=m1.txt sender=Q1ABC title=4100 answer=listing lines=12 saved=yes status=0 ms=3\n'
put('log', 'listing', line)
put('log', 'every_field',
    'time=2026-12-24T22:58:01Z request="in box/m1.txt" sender=Q1ABC title=0 start=4100 answer=filter-error '
    'filter="Invalid command: \\"a\\\\b\\"" saved=yes deleted=yes shown=yes interleaved=yes recovery=appended-after '
    'undeleted="in box/m1.txt: #13" status=0 ms=61234\n'
    'time=@-99999999999 request="" sender="" title=none answer=none status=1 error="Error opening in box/m1.txt: #2" ms=0\n')
put('log', 'older_and_foreign', 'Dec 24 08:00:00 bbs cron[99]: (root) CMD\n'
    'time=2026-12-23T07:00:00Z sender=Q2XYZ title=help answer=help future="a b" status=0 ms=5\n')
put('log', 'torn', line + line[:60])
put('log', 'months', 'time=2026-01-05T12:00:00Z sender=Q1ABC title=1 answer=help status=0 ms=100001\n'
    'time=2027-07-06T12:00:00Z sender=\xe4\x80 title=1 answer=help status=1 error=Error. ms=1\n')

