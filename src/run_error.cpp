// The error codes and messages of failed file operations.
#include "run_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

namespace quillet {

// Only ENOENT looks at `dir_missing` (2 for the file, 3 for a directory on its path); an errno not
// listed gives 0, and FileError then shows it by its own number.
int FileErrorCode(int errnum, bool dir_missing) {
  switch (errnum) {
    case ENOENT: return dir_missing ? 3 : 2;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case EROFS:
    case EBUSY:
    case ENOTEMPTY:
    case ETXTBSY: return 5;
    case EBADF: return 6;
    case ENOSPC:
    case EDQUOT: return 101;
    default: return 0;
  }
}

std::string FileErrorMessage(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "Access denied";
    case 6: return "Invalid file handle";
    case 100: return "Read past end of file";
    case 101: return "Disk Full";
    case 102: return "File not assigned";
    case 103: return "File not open";
    case 105: return "File not open for output";
    case 106: return "Invalid input";
    default: return UnknownErrorMessage(code);
  }
}

std::string SystemErrorText(int errnum) { return std::strerror(errnum); }

std::string UnknownErrorMessage(int number) {
  char text[48];
  // "%3.3d" pads to at least three digits: 5 gives "005" and 1234 stays "1234".
  std::snprintf(text, sizeof text, "Unknown Run-Time error : %3.3d", number);
  return text;
}

RunError FileError(uint32_t location, int errnum, const std::string& path, bool dir_missing) {
  int code = FileErrorCode(errnum, dir_missing);
  // An errno without a code of its own is shown by its own number.
  return {location, code != 0 ? FileErrorMessage(code) : UnknownErrorMessage(errnum), path, errnum};
}

void RaiseFileError(uint32_t location, int errnum, const std::string& path, bool dir_missing) {
  throw FileError(location, errnum, path, dir_missing);
}

// Must be called inside a catch handler, since `throw;` rethrows the exception in progress.
// RunError is caught before std::exception, which it derives from, so it comes back unchanged.
// std::bad_alloc and std::length_error fall through to the out-of-memory error for `path`, and an
// exception not derived from std::exception leaves this function.
RunError ErrorInFlight(const std::string& path) {
  try {
    throw;
  } catch (const RunError& error) {
    return error;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  } catch (const std::exception& error) {
    return {kSiteUnexpected, error.what()};
  }
  // The message carries ENOMEM's number, but the error's errnum stays 0.
  return {kSiteOutOfMemory, UnknownErrorMessage(ENOMEM), path};
}

}  // namespace quillet
