// What the Linux file system and console share: writing bytes whole.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace quillet {

// Writes all `n` bytes or returns the errno that stopped it, *done bytes
// after the start. EINTR is returned like any other: the caller's one retry
// policy goes on from *done.
inline int WriteAll(int fd, const char* data, size_t n, size_t* done) {
  *done = 0;
  while (*done < n) {
    ssize_t wrote = write(fd, data + *done, n - *done);
    if (wrote < 0) return errno;
    *done += static_cast<size_t>(wrote);
  }
  return 0;
}

}  // namespace quillet
