// Runs a command and writes on one line, with microsecond resolution (GNU
// time's hundredths are too coarse for the short runs of a small tree):
//
//   wall user sys peak_rss_kb oublock_bytes wchar write_bytes
//
//   quillet_rusage OUTFILE COMMAND [ARGS...]
//
// The times, the peak and the written bytes include every descendant the
// command waited for, so a shell or xargs in front of the real program is
// counted with it. The bytes written come two ways:
//   oublock_bytes  ru_oublock of wait4 times 512: Linux derives it from the
//                  bytes the processes dirtied in files (write_bytes);
//   wchar          /proc/PID/io of the command: every byte handed to write()
//                  and its kin, also to a terminal, a pipe or /dev/null;
//   write_bytes    /proc/PID/io of the command: bytes bound for storage.
// /proc/PID/io is read while the command is a zombie (waitid with WNOWAIT),
// when the children it reaped are added into it and it can no longer grow;
// -1 stands for a figure the kernel does not give.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

struct IoCounts {
  long long wchar = -1;
  long long write_bytes = -1;
};

IoCounts ReadProcIo(pid_t pid) {
  IoCounts counts;
  std::string path = "/proc/" + std::to_string(pid) + "/io";
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (in == nullptr) return counts;
  char key[64];
  long long value = 0;
  while (std::fscanf(in, "%63s %lld", key, &value) == 2) {
    if (std::strcmp(key, "wchar:") == 0) counts.wchar = value;
    if (std::strcmp(key, "write_bytes:") == 0) counts.write_bytes = value;
  }
  std::fclose(in);
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTFILE COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    std::fprintf(stderr, "%s: %s\n", argv[2], std::strerror(errno));
    _exit(127);
  }
  // Wait for the exit but leave the zombie in place, so that its /proc entry
  // still holds the I/O counts.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) {
      std::perror("waitid");
      return 2;
    }
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  IoCounts io = ReadProcIo(pid);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("wait4");
      return 2;
    }
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::fprintf(out, "%.6f %.6f %.6f %ld %lld %lld %lld\n", wall, Seconds(usage.ru_utime),
               Seconds(usage.ru_stime), usage.ru_maxrss,
               static_cast<long long>(usage.ru_oublock) * 512, io.wchar, io.write_bytes);
  std::fclose(out);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
