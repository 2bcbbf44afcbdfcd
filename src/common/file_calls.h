// The system calls of the durable writers (the import file and its mark),
// as one table of functions.
//
// Every call that the import file and its mark make goes through the table
// they were given, which is POSIX's own (kPosixCalls) but in a unit test:
// there a table of the test's own can fail the Nth write, sync or cut and
// read the bytes back, while the end-to-end fault walk (strace) shows that
// the real calls behave the same. The entries have POSIX's meaning: -1 (or
// a negative count) with errno set on failure.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>

namespace torvin {

struct FileCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*write)(int fd, const void* bytes, size_t count);
  ssize_t (*pread)(int fd, void* bytes, size_t count, off_t offset);
  ssize_t (*pwrite)(int fd, const void* bytes, size_t count, off_t offset);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* st);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*flock)(int fd, int operation);
  int (*ftruncate)(int fd, off_t length);
  int (*fdatasync)(int fd);
  int (*fsync)(int fd);
  int (*unlink)(const char* path);
};

// The platform's own calls.
inline constexpr FileCalls kPosixCalls = {
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::close,
    ::write,
    ::pread,
    ::pwrite,
    ::lseek,
    ::fstat,
    [](const char* path, struct stat* st) { return ::stat(path, st); },
    [](const char* path, struct stat* st) { return ::lstat(path, st); },
    ::flock,
    ::ftruncate,
    ::fdatasync,
    ::fsync,
    ::unlink,
};

}  // namespace torvin
