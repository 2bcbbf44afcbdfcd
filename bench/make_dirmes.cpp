// make_dirmes OUT N [SEED]: writes a message directory of N realistic
// messages numbered 1000, 1001, ... after the header record, for the
// end-to-end benchmark hosts.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "message_maker.h"

// Builds a directory file in batches: after checking the arguments it writes one zero-filled
// record, then refills a single buffer from one MessageMaker until N records are out. The maker
// carries its random state and clock from record to record, so the numbers are made in rising
// order. Bad usage exits with 2, a failed open or write with 1.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    (void)std::fprintf(stderr, "usage: %s OUT N [SEED]\n", argv[0]);
    return 2;
  }
  const long long count = std::strtoll(argv[2], nullptr, 10);
  const unsigned long long seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  // The cap keeps the highest number, 1000 + 2000000000 - 1 = 2000000999, within int32_t.
  if (count < 0 || count > 2000000000LL) {
    (void)std::fprintf(stderr, "%s: N out of range\n", argv[0]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    (void)std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], std::strerror(errno));
    return 1;
  }
  constexpr size_t kBatch = 20000;
  std::vector<unsigned char> batch(kBatch * torvin::dirmes::kRecordSize);
  // Record 0: the host's header, never read by the server.
  bool failed = std::fwrite(batch.data(), 1, torvin::dirmes::kRecordSize, out) != torvin::dirmes::kRecordSize;
  torvin::bench::MessageMaker maker(seed);
  // 45000 messages go out as 20000, 20000 and 5000.
  for (long long done = 0; !failed && done < count;) {
    const size_t n = static_cast<size_t>(std::min<long long>(count - done, kBatch));
    for (size_t i = 0; i < n; ++i)
      maker.make(batch.data() + i * torvin::dirmes::kRecordSize,
                 static_cast<int32_t>(torvin::bench::kFirstNumber + done + static_cast<long long>(i)));
    failed = std::fwrite(batch.data(), torvin::dirmes::kRecordSize, n, out) != n;
    done += static_cast<long long>(n);
  }
  failed = failed || std::ferror(out) != 0;
  // Closing flushes the last buffered bytes, so its result counts too. It is tested first so that
  // the file is closed even after a failed write.
  if (std::fclose(out) != 0 || failed) {
    (void)std::fprintf(stderr, "%s: writing %s failed\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
