// The result log over a long run: the cost of one more line at the start and after 100,000
// lines, the memory a line takes, and the time to save 100,000 lines as a rich-text file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Common.h"
#include "ResultLog.h"
#include "ZKSAMMLUNG2DIVFU/FileWriter.h"

namespace {

using hostorix::ResultLog;

constexpr int kLongRun = 100000;

// One result every 10 seconds, alternating in the pattern a run with NoteAll shows.
void AppendTypical(ResultLog& log, int i) {
  const zk::DateTime t{2026, 12, 12, (i / 360) % 24, (i / 6) % 60, (i % 6) * 10};
  if (i % 7 == 3) {
    log.Append(t, "ERROR: www.ihr-server.example ist nicht erreichbar!", hostorix::kColourRed);
  } else {
    log.Append(t, "OK: www.ihr-server.example ist online.", hostorix::kColourBlue);
  }
}

std::unique_ptr<ResultLog> FilledLog(int lines) {
  auto log = std::make_unique<ResultLog>();
  for (int i = 0; i < lines; ++i) AppendTypical(*log, i);
  return log;
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Appending to a log that already holds prefill lines; a view listens, as in the program.
void BM_AppendLine(benchmark::State& state) {
  auto log = FilledLog(static_cast<int>(state.range(0)));
  std::size_t seen = 0;
  const zk::Connection view = log->onLineAppended.Connect(
      [&seen](const hostorix::LogLine& line) { seen += line.text.size(); });
  int i = static_cast<int>(state.range(0));
  for (auto _ : state) AppendTypical(*log, i++);
  benchmark::DoNotOptimize(seen);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AppendLine)->Arg(0)->Arg(kLongRun)->Iterations(10000);

// Appending 100,000 lines to an empty log; reports the heap the log holds per line.
void BM_Append100k(benchmark::State& state) {
  double bytesPerLine = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto log = FilledLog(kLongRun);
    bytesPerLine = static_cast<double>(HeapInUse() - before) / kLongRun;
    benchmark::DoNotOptimize(log.get());
  }
  state.counters["heap_bytes_per_line"] = bytesPerLine;
  state.SetItemsProcessed(state.iterations() * kLongRun);
}
BENCHMARK(BM_Append100k)->Unit(benchmark::kMillisecond);

// The same with a distinct text on every line (a host changed all the time): the worst case for
// the memory a line takes.
void BM_Append100kDistinct(benchmark::State& state) {
  double bytesPerLine = 0;
  for (auto _ : state) {
    const std::size_t before = HeapInUse();
    auto log = std::make_unique<ResultLog>();
    for (int i = 0; i < kLongRun; ++i) {
      log->Append({2026, 12, 12, 1, 2, 3}, "OK: host" + std::to_string(i) + ".example ist online.",
                  hostorix::kColourBlue);
    }
    bytesPerLine = static_cast<double>(HeapInUse() - before) / kLongRun;
    benchmark::DoNotOptimize(log.get());
  }
  state.counters["heap_bytes_per_line"] = bytesPerLine;
}
BENCHMARK(BM_Append100kDistinct)->Unit(benchmark::kMillisecond);

// Building the rich text of 100,000 lines and writing it as the log file.
void BM_Save100k(benchmark::State& state) {
  auto log = FilledLog(kLongRun);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench-observer-log-" + std::to_string(::getpid()) + ".rtf"))
                               .string();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string rtf = log->Rtf();
    zk::WriteStringToFile(path, rtf, 0);
    bytes = rtf.size();
  }
  std::filesystem::remove(path);
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kLongRun);
}
BENCHMARK(BM_Save100k)->Unit(benchmark::kMillisecond);

// Building the rich text alone.
void BM_Rtf100k(benchmark::State& state) {
  auto log = FilledLog(kLongRun);
  for (auto _ : state) {
    std::string rtf = log->Rtf();
    benchmark::DoNotOptimize(rtf.data());
  }
  state.SetItemsProcessed(state.iterations() * kLongRun);
}
BENCHMARK(BM_Rtf100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
