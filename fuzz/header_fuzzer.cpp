// Arbitrary templates and files through the search for a stamped header: it
// must end in time linear in the file, the way it explains a header found
// must agree with the search, what comes before the header stays as it was,
// and a header up to date told by its bytes is the one the search tells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "file_completion.h"
#include "gest_project.h"
#include "header_pattern.h"
#include "header_refresh.h"
#include "memory_files.h"
#include "platform/platform_wrapper.h"
#include "run_error.h"

namespace {

using quillet::testing::MemoryReader;
using quillet::testing::MemoryWriter;

// The engine's detail lines are no finding.
class Quiet : public quillet::PlatformWrapper {
 public:
  using PlatformWrapper::PlatformWrapper;
  int WriteStdout(std::string_view) override { return 0; }
};

struct Line {
  std::string text;
  quillet::LineEnd end;
};

std::vector<Line> LinesOf(const std::string& bytes) {
  std::vector<Line> lines;
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c != '\n' && c != '\r') {
      text += c;
      continue;
    }
    quillet::LineEnd end = c == '\n' ? quillet::LineEnd::kLf : quillet::LineEnd::kCr;
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      end = quillet::LineEnd::kCrLf;
      ++i;
    }
    lines.push_back({text, end});
    text.clear();
  }
  if (!text.empty()) lines.push_back({text, quillet::LineEnd::kNone});
  return lines;
}

std::string Refreshed(const std::string& source, const quillet::HeaderRefresh& refresh,
                      uint8_t options) {
  MemoryReader reader(source);
  quillet::LineReader in(reader, "a.c", quillet::kSiteSourceRead);
  std::string text;
  MemoryWriter writer(&text);
  quillet::LineWriter out(writer, "a.c");
  quillet::WriteNewText({in, out, writer, options, quillet::LineEnds::kKeep, &refresh});
  out.Close();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The template's lines, a NUL, then the file. Values hold no "$" and no
  // template text, so that the file's text outside the header stays as it is.
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  if (nul == std::string::npos) return 0;
  auto lines = std::make_shared<quillet::TStringList>();
  for (const Line& line : LinesOf(input.substr(0, nul))) lines->push_back(line.text);
  const std::string source = input.substr(nul + 1);
  if (source.find('$') != std::string::npos) return 0;  // no flag, no marker outside the header

  static Quiet quiet(quillet::DefaultPlatform());
  quillet::SetCurrentPlatform(&quiet);
  quillet::PROJECTDESC.HEADER_STRINGS = lines;
  quillet::PROJECTDESC.PROJECT_NAME = "N";
  quillet::PROJECTDESC.LICENCE = "L1%L2";
  quillet::PROJECTDESC.FILENAME = "a.c";
  const quillet::HeaderRefresh refresh(*lines);
  const quillet::HeaderPattern& pattern = refresh.pattern();

  std::vector<Line> file = LinesOf(source);
  quillet::HeaderSearch search(pattern);
  for (const Line& line : file) search.Feed(line.text);
  std::optional<quillet::HeaderSearch::Found> found = search.AtEnd();
  const std::string out = Refreshed(source, refresh, 0);
  // A header up to date is told by its bytes, except with -v, where the
  // search tells it: both ways give the same text.
  if (Refreshed(source, refresh, quillet::VERBOSE | quillet::CONSOLE_MODE) != out) std::abort();
  if (!found) {
    if (out != source) std::abort();
    return 0;
  }
  std::vector<quillet::ReadLine> header;
  for (uint64_t i = found->first; i <= found->last; ++i)
    header.push_back({file[i].text, file[i].end});
  if (!quillet::GapTexts(pattern, header)) std::abort();
  // Before the first run found, the file is as it was: a run passed over
  // or a header taken longer only changes what comes after.
  std::string before;
  for (uint64_t i = 0; i < found->first; ++i) {
    before += file[i].text + std::string(quillet::LineEndBytes(file[i].end));
  }
  if (out.compare(0, before.size(), before) != 0) std::abort();
  return 0;
}
