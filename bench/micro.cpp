// Micro-benchmarks of the two inner loops of a run: the flag replacement of
// one line and the line reader. Copying a line is timed beside them, since a
// line without "$" should cost no more than that.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "flags.h"
#include "gest_project.h"
#include "memory_files.h"
#include "text_lines.h"

namespace {

quillet::Tprojet Project() {
  quillet::Tprojet p;
  p.PROJECT_NAME = "Bench Project";
  p.PROJECT_BRIEF = "A generated tree to time the stamping of sources";
  p.PROJECT_VERSION = "2.4.1";
  p.AUTHOR = "Bench Author";
  p.USERSTR[1] = "Team Bench";
  p.USERSTR[2] = "bench@example.org";
  p.USERSTR[3] = "internal";
  p.USERSTR[4] = "rev B";
  p.LICENCE = "MIT|SPDX-License-Identifier: MIT%Copyright (c) 2025 Bench Author";
  p.FILENAME = "tree/d03/s001/f01234.c";
  return p;
}

// Today's dates, read once, as a run reads them.
const quillet::RunDates& Dates() {
  static const quillet::RunDates dates = quillet::DatesOfToday(quillet::DefaultClock());
  return dates;
}

const std::string kPlain = "    for (size_t i = 0; i < count_length; ++i) value += buffer[i];";
const std::string kOneFlag = "/* Part of the benchmark tree, file $FILE_NAME$, kept as is */";
const std::string kShell =
    " *   $ for f in $(find $SRC -name x); do cc $CFLAGS -c $f -o ${f%.c}.o $@; done $$ $1";
const std::string kTemplate = " * $PROJECT_NAME$ $PROJECT_VER$ - $FILE_NAME$ by $AUTHOR$ on $DATE$";

void TraiteLigne(benchmark::State& state, const std::string& line) {
  const quillet::Tprojet p = Project();
  for (auto _ : state) {
    uint16_t count;
    std::string out =
        quillet::TRAITE_LIGNE(line, {p, p.FILENAME, Dates()}, count, quillet::LineEnd::kCrLf);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

void BM_CopyLine(benchmark::State& state) {
  for (auto _ : state) {
    std::string out = kPlain;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPlain.size()));
}
BENCHMARK(BM_CopyLine);

void BM_TraiteLigne_NoDollar(benchmark::State& s) { TraiteLigne(s, kPlain); }
void BM_TraiteLigne_OneFlag(benchmark::State& s) { TraiteLigne(s, kOneFlag); }
void BM_TraiteLigne_ShellTenDollarsNoFlag(benchmark::State& s) { TraiteLigne(s, kShell); }
void BM_TraiteLigne_TemplateFiveFlags(benchmark::State& s) { TraiteLigne(s, kTemplate); }
BENCHMARK(BM_TraiteLigne_NoDollar);
BENCHMARK(BM_TraiteLigne_OneFlag);
BENCHMARK(BM_TraiteLigne_ShellTenDollarsNoFlag);
BENCHMARK(BM_TraiteLigne_TemplateFiveFlags);

// The template line when a value holds a "$": its passes, not the one scan.
void BM_TraiteLigne_TemplateDollarValue(benchmark::State& state) {
  quillet::Tprojet p = Project();
  p.AUTHOR = "A$B";
  for (auto _ : state) {
    uint16_t count;
    std::string out =
        quillet::TRAITE_LIGNE(kTemplate, {p, p.FILENAME, Dates()}, count, quillet::LineEnd::kCrLf);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTemplate.size()));
}
BENCHMARK(BM_TraiteLigne_TemplateDollarValue);

// A line of Arg(0) "$AUTHOR$" whose value holds a "$": the one scan does not
// apply, and the passes replace one occurrence each, Arg(0) passes in all.
void BM_TraiteLigne_AuthorsWithDollarValue(benchmark::State& state) {
  quillet::Tprojet p = Project();
  p.AUTHOR = "A$B";
  std::string line;
  for (int64_t i = 0; i < state.range(0); ++i) line += "$AUTHOR$";
  for (auto _ : state) {
    uint16_t count;
    std::string out =
        quillet::TRAITE_LIGNE(line, {p, p.FILENAME, Dates()}, count, quillet::LineEnd::kCrLf);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_TraiteLigne_AuthorsWithDollarValue)
    ->Arg(2000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond);

using quillet::testing::MemoryReader;
using quillet::testing::MemoryWriter;

// About 1 MB of lines of the given length, LF or CR LF ended.
std::string Text(size_t line_length, const char* end) {
  std::string line(line_length, 'x');
  std::string text;
  while (text.size() < (1u << 20)) text += line + end;
  return text;
}

void ReadLines(benchmark::State& state, const std::string& text) {
  std::string line;
  for (auto _ : state) {
    quillet::LineReader reader(std::make_unique<MemoryReader>(text), "mem", 0);
    size_t lines = 0;
    quillet::LineEnd end;
    while (reader.Next(&line, &end)) ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_LineReader_Lf40(benchmark::State& s) {
  static const std::string text = Text(40, "\n");
  ReadLines(s, text);
}
void BM_LineReader_CrLf40(benchmark::State& s) {
  static const std::string text = Text(40, "\r\n");
  ReadLines(s, text);
}
void BM_LineReader_Lf4000(benchmark::State& s) {
  static const std::string text = Text(4000, "\n");
  ReadLines(s, text);
}
void BM_LineReader_OneMegabyteLine(benchmark::State& s) {
  static const std::string text = std::string(1u << 20, 'x');
  ReadLines(s, text);
}
// A rewrite of text whose lines hold no "$": each line's cost, set beside
// BM_CopyLine, which only copies the line.
void BM_Rewrite_NoDollarLines(benchmark::State& state) {
  static const std::string text = [] {
    std::string t;
    while (t.size() < (1u << 20)) t += kPlain + "\n";
    return t;
  }();
  std::string line;
  for (auto _ : state) {
    quillet::LineReader reader(std::make_unique<MemoryReader>(text), "mem", 0);
    quillet::LineWriter writer(std::make_unique<MemoryWriter>(nullptr), "null");
    quillet::LineEnd end;
    while (quillet::CopyLinesWithout('$', reader, writer, quillet::LineEnd::kCrLf, &line, &end))
      writer.WriteLine(line, quillet::LineEnd::kCrLf);
    writer.Close();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Rewrite_NoDollarLines);

BENCHMARK(BM_LineReader_Lf40);
BENCHMARK(BM_LineReader_CrLf40);
BENCHMARK(BM_LineReader_Lf4000);
BENCHMARK(BM_LineReader_OneMegabyteLine);

}  // namespace

BENCHMARK_MAIN();
