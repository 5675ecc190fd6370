// Arbitrary descriptions and files through the refresh and the adding of
// headers: the bytes outside the header found never change, a file without
// one keeps every byte below the header added, reading in pieces of any
// size and -v give the same text, and the search stays linear in the file
// (the fuzzer's time and memory limits tell).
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
#include "run_error.h"
#include "run_report.h"

namespace {

using quillet::testing::MemoryReader;
using quillet::testing::MemoryWriter;

// A report that asks for each line's detail, as -v does, and shows none.
class Detailed : public quillet::RunReport {
 public:
  bool WantsDetail() const override { return true; }
};

struct Line {
  std::string bytes;  // with its line end
  std::string text;
};

std::vector<Line> LinesOf(const std::string& bytes) {
  std::vector<Line> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n' && bytes[i] != '\r') continue;
    const size_t text_end = i;
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    lines.push_back({bytes.substr(start, i + 1 - start), bytes.substr(start, text_end - start)});
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back({bytes.substr(start), bytes.substr(start)});
  return lines;
}

quillet::Tprojet Description(const std::string& template_bytes, const std::string& version,
                             const std::string& licence) {
  quillet::Tprojet desc;
  desc.PROJECT_NAME = "Name";
  desc.PROJECT_VERSION = version;
  desc.AUTHOR = "Ann";
  desc.LICENCE = licence;
  desc.HEADER_STRINGS = std::make_shared<quillet::TStringList>();
  for (const Line& line : LinesOf(template_bytes)) desc.HEADER_STRINGS->push_back(line.text);
  return desc;
}

std::string Written(const std::string& source, const quillet::HeaderRefresh& refresh, bool detailed,
                    size_t chunk) {
  static quillet::RunReport quiet;
  static Detailed detail;
  static const quillet::RunDates dates = quillet::DatesOfToday(quillet::DefaultClock());
  static const std::string name = "a.c";
  quillet::RunReport& report = detailed ? detail : quiet;
  const quillet::RunSettings run{quillet::DefaultFileSystem(), report, quillet::PROJECTDESC, dates};
  MemoryReader reader(source, chunk);
  quillet::LineReader in(reader, name, quillet::kSiteSourceRead);
  std::string text;
  MemoryWriter writer(&text);
  quillet::LineWriter out(writer, name);
  quillet::FileJob job(run, name, report, in, out, writer);
  job.mode = quillet::LineEnds::kKeep;
  job.refresh = &refresh;
  quillet::WriteNewText(job);
  out.Close();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A byte whose low bit asks for added headers, the old template, a NUL,
  // the current template, a NUL, then the file. The file holds no "$", so
  // that its lines outside a header are written as they are.
  if (size == 0) return 0;
  const bool add = (data[0] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t first_nul = input.find('\0');
  if (first_nul == std::string::npos) return 0;
  const size_t second_nul = input.find('\0', first_nul + 1);
  if (second_nul == std::string::npos) return 0;
  const std::string source = input.substr(second_nul + 1);
  if (source.find('$') != std::string::npos) return 0;

  quillet::PROJECTDESC =
      Description(input.substr(first_nul + 1, second_nul - first_nul - 1), "2", "L1");
  quillet::PROJECTDESC.ADD_HEADER = add;
  quillet::PROJECTDESC.REFRESH.push_back({"old", std::make_shared<quillet::Tprojet>(Description(
                                                     input.substr(0, first_nul), "1", "L1%L2"))});
  std::vector<std::string> notices;
  const std::optional<quillet::HeaderRefresh> refresh =
      quillet::HeaderRefresh::ForRun(quillet::PROJECTDESC, "d.cfg", &notices);
  if (!refresh) return 0;

  const std::string out = Written(source, *refresh, false, std::string::npos);
  if (Written(source, *refresh, false, 1) != out) std::abort();
  if (Written(source, *refresh, true, 7) != out) std::abort();

  const std::vector<Line> file = LinesOf(source);
  quillet::HeaderSearch search(refresh->refreshes() ? refresh->refreshed() : refresh->kept());
  for (const Line& line : file) search.Feed(line.text);
  const auto found = search.AtEnd();
  std::string before;
  std::string after;
  if (found) {
    for (uint64_t i = 0; i < found->first; ++i) before += file[i].bytes;
    for (uint64_t i = found->first + found->lines; i < file.size(); ++i) after += file[i].bytes;
  } else if (refresh->adds()) {
    // Below the header added, every byte stays; a first "#!" line stays above.
    const bool shebang = !file.empty() && file[0].text.starts_with("#!");
    if (shebang) before = file[0].text;
    for (size_t i = shebang ? 1 : 0; i < file.size(); ++i) after += file[i].bytes;
  } else {
    before = source;
  }
  if (!out.starts_with(before) || !out.ends_with(after)) std::abort();
  return 0;
}
