// The observer's window over a long run: its log box (the real form, offscreen) bound to a
// result log. Reports the resident memory a line costs after 1,000,000 lines, the cost of one
// more line (with the repaint it brings) at the start and after 1,000,000 lines, and the time to
// save 1,000,000 lines as the rich-text log file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Common.h"
#include "Form1Window.h"
#include "LogView.h"
#include "ResultLog.h"
#include "ZKSAMMLUNG2DIVFU/FileWriter.h"
#include "platform/FormWindow.h"
#include "ui_Form1.h"

namespace {

using hostorix::ResultLog;

constexpr int kMillion = 1000000;

// One result every 10 seconds, alternating in the pattern a run with NoteAll shows.
void AppendTypical(ResultLog& log, int i) {
  const zk::DateTime t{2026, 12, 1 + (i / 8640) % 28, (i / 360) % 24, (i / 6) % 60, (i % 6) * 10};
  if (i % 7 == 3) {
    log.Append(t, "ERROR: www.ihr-server.example ist nicht erreichbar!", hostorix::kColourRed);
  } else {
    log.Append(t, "OK: www.ihr-server.example ist online.", hostorix::kColourBlue);
  }
}

// The resident memory of this process, from the kernel's account.
double ResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      double kb = 0;
      status >> kb;
      return kb * 1024;
    }
  }
  return 0;
}

// The observer's form in its window, shown, with its log box bound to a log of its own.
class Window {
 public:
  Window() : window_(events_), form_(window_) {
    window_.resize(640, 480);
    window_.show();
    Box()->SetLog(&log_);
    Settle();
  }
  ~Window() { Box()->SetLog(nullptr); }
  hostorix::LogView* Box() { return form_.Widgets().TB; }
  ResultLog& log() { return log_; }
  // Runs what the appends left pending: the repaint of the box.
  static void Settle() { QCoreApplication::processEvents(); }

 private:
  zk::ForwardedFormEvents events_;
  zk::qt::FormWindow window_;
  hostorix::Form1Window form_;
  ResultLog log_;  // declared last: goes first, after the box has let go of it (~Window)
};

// A distinct text on every line (a host changed all the time): the worst case for the memory a
// line takes, as the log stores each text once.
void AppendDistinct(ResultLog& log, int i) {
  log.Append({2026, 12, 12, 1, 2, 3}, "OK: host" + std::to_string(i) + ".example ist online.",
             hostorix::kColourBlue);
}

// 1,000,000 lines appended to the log the window shows, repainting after every 1,000; the
// resident memory grows by rss_bytes_per_line a line. range(0): 0 the typical lines, 1 a distinct
// text on every line.
void BM_Window1MLines(benchmark::State& state) {
  const auto append = state.range(0) == 0 ? AppendTypical : AppendDistinct;
  for (auto _ : state) {
    Window window;
    for (int i = 0; i < 1000; ++i) append(window.log(), i);  // the first paint's caches
    Window::Settle();
    malloc_trim(0);
    const double before = ResidentBytes();
    for (int i = 1000; i < 1000 + kMillion; ++i) {
      append(window.log(), i);
      if (i % 1000 == 0) Window::Settle();
    }
    Window::Settle();
    const double after = ResidentBytes();
    state.counters["rss_bytes_per_line"] = (after - before) / kMillion;
    state.counters["lines_shown_last"] =
        static_cast<double>(window.Box()->FirstShownLine() + window.Box()->ShownLineCount());
  }
  state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_Window1MLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// One more line in a window whose log holds range(0) lines, and the repaint that shows it.
void BM_WindowAppendLine(benchmark::State& state) {
  Window window;
  const int prefill = static_cast<int>(state.range(0));
  for (int i = 0; i < prefill; ++i) AppendTypical(window.log(), i);
  Window::Settle();
  int i = prefill;
  for (auto _ : state) {
    AppendTypical(window.log(), i++);
    Window::Settle();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowAppendLine)
    ->Arg(0)
    ->Arg(kMillion)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

// The same without the repaint: the append and the box's bookkeeping alone.
void BM_WindowAppendLineNoPaint(benchmark::State& state) {
  Window window;
  const int prefill = static_cast<int>(state.range(0));
  for (int i = 0; i < prefill; ++i) AppendTypical(window.log(), i);
  Window::Settle();
  int i = prefill;
  for (auto _ : state) AppendTypical(window.log(), i++);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WindowAppendLineNoPaint)
    ->Arg(0)
    ->Arg(kMillion)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

// Saving 1,000,000 lines: the rich text of the log and the file written.
void BM_Save1MLines(benchmark::State& state) {
  ResultLog log;
  for (int i = 0; i < kMillion; ++i) AppendTypical(log, i);
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("bench-observer-view-" + std::to_string(::getpid()) + ".rtf"))
                               .string();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string rtf = log.Rtf();
    zk::WriteStringToFile(path, rtf, 0);
    bytes = rtf.size();
  }
  std::filesystem::remove(path);
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_Save1MLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
