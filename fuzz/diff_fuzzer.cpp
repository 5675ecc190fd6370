// Arbitrary source files through the diff of quillet-diff: applying the diff
// to the source, as patch does, must give the engine's new text exactly.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "file_completion.h"
#include "gest_project.h"
#include "header_refresh.h"
#include "memory_files.h"
#include "read_file.h"
#include "run_error.h"
#include "run_report.h"
#include "text_diff.h"

namespace {

using quillet::testing::MemoryWriter;

// Lines as patch counts them: each ends after its LF.
std::vector<std::string> LfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Applies a unified diff of one file, as patch would; aborts on a hunk that
// does not fit the source exactly.
std::string Apply(const std::string& source, const std::string& diff) {
  std::vector<std::string> old_lines = LfLines(source);
  std::vector<std::string> lines = LfLines(diff);
  std::string out;
  size_t used = 0;  // old lines copied or consumed
  size_t i = 0;
  if (lines.size() >= 2) i = 2;  // the file header
  char last = 0;                 // the kind of line a "\ No newline" note follows
  while (i < lines.size()) {
    const std::string& l = lines[i++];
    if (l.rfind("@@ -", 0) == 0) {
      size_t start = std::strtoul(l.c_str() + 4, nullptr, 10);
      size_t comma = l.find(',');
      size_t space = l.find(' ', 4);
      bool empty = comma != std::string::npos && comma < space && l[comma + 1] == '0';
      size_t first = empty ? start : start - 1;  // 0-based first old line of the hunk
      if (first < used) std::abort();
      for (; used < first; ++used) out += old_lines.at(used);
      continue;
    }
    if (l.rfind("\\ No newline at end of file", 0) == 0) {
      // After a removed line it speaks of the source, whose bytes are gone.
      if (last == 0) std::abort();
      if (last == '-') continue;
      if (out.empty() || out.back() != '\n') std::abort();
      out.pop_back();
      continue;
    }
    std::string body = l.substr(1);
    if (l[0] == ' ' || l[0] == '-') {
      std::string want = old_lines.at(used);
      // The diff's line has the LF that a last line without one lacks.
      if (want.empty() || want.back() != '\n') want += '\n';
      if (body != want) std::abort();
      ++used;
    }
    if (l[0] == ' ' || l[0] == '+') out += body;
    if (l[0] != ' ' && l[0] != '+' && l[0] != '-') std::abort();
    last = l[0];
  }
  for (; used < old_lines.size(); ++used) out += old_lines[used];
  return out;
}

void Describe(uint8_t mode) {
  quillet::PROJECTDESC.PROJECT_NAME = "Demo";
  quillet::PROJECTDESC.AUTHOR = "A$B";
  quillet::PROJECTDESC.LICENCE = "x|MIT%second";
  quillet::PROJECTDESC.USERSTR[1] = "u1";
  quillet::PROJECTDESC.HEADER_STRINGS = std::make_shared<quillet::TStringList>(
      quillet::TStringList{"/* $PROJECT_NAME$ */", " * $LICENCE$", ""});
  const quillet::LineEnds kModes[] = {quillet::LineEnds::kCrLf, quillet::LineEnds::kLf,
                                      quillet::LineEnds::kKeep};
  quillet::PROJECTDESC.LINE_ENDS = kModes[mode % 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Describe(data[0]);
  const std::string source(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const std::string path = "/tmp/quillet-diff-fuzz-" + std::to_string(getpid());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, source.data(), source.size()) != static_cast<ssize_t>(source.size()))
    std::abort();
  close(fd);

  quillet::FileSystem& file_system = quillet::DefaultFileSystem();
  // The engine's events ("External File … not found") are no finding.
  static quillet::RunReport quiet;
  static const quillet::RunDates dates = quillet::DatesOfToday(quillet::DefaultClock());
  const quillet::RunSettings run{file_system, quiet, quillet::PROJECTDESC, dates};
  static const std::string name = "src/a.c";
  // Refreshed and added headers are marked line by line: their diffs must
  // apply too. The old headers were stamped with a longer licence.
  quillet::PROJECTDESC.REFRESH.clear();
  quillet::PROJECTDESC.ADD_HEADER = false;
  if ((data[0] / 3) % 2 == 1) {
    auto old = std::make_shared<quillet::Tprojet>(quillet::PROJECTDESC);
    old->LICENCE = "x|MIT%old%second";
    quillet::PROJECTDESC.REFRESH.push_back({"old", old});
    quillet::PROJECTDESC.ADD_HEADER = (data[0] / 6) % 2 == 1;
  }
  std::vector<std::string> notices;
  const std::optional<quillet::HeaderRefresh> refreshing =
      quillet::HeaderRefresh::ForRun(quillet::PROJECTDESC, "d.cfg", &notices);
  const quillet::HeaderRefresh* refresh = refreshing ? &*refreshing : nullptr;
  auto make = [&](quillet::SequentialFile& in_file, quillet::NewText& sink) {
    quillet::LineReader in(in_file, path, quillet::kSiteSourceRead);
    quillet::LineWriter out(sink, path);
    quillet::FileJob job(run, name, quiet, in, out, sink);
    job.refresh = refresh;
    quillet::WriteNewText(job);
    out.Close();
  };
  std::string expected;
  {
    std::unique_ptr<quillet::SequentialFile> file;
    if (quillet::OpenForReading(file_system, path, &file) != 0) std::abort();
    MemoryWriter writer(&expected);
    make(*file, writer);
  }
  std::unique_ptr<quillet::InputFile> first;
  if (file_system.OpenRead(path, &first) != 0) std::abort();
  quillet::ChangeFinder found(*first);
  make(found.Source(), found);
  if (found.changes().empty() != (expected == source)) std::abort();
  std::string diff;
  {
    std::unique_ptr<quillet::InputFile> second;
    if (file_system.OpenRead(path, &second) != 0) std::abort();
    quillet::FileReader second_file(*second);
    quillet::HunkWriter hunks(*second, found, "a/a.c", "b/a.c", [&diff](std::string_view bytes) {
      diff.append(bytes);
      return 0;
    });
    make(second_file, hunks);
  }
  if (Apply(source, diff) != expected) std::abort();
  return 0;
}
