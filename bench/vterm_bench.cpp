// libvterm fed the same ANSI art as the local screen emulator: the peer figure for its
// throughput.
//
// Owns: bytes per second through vterm_input_write on an 80x25 terminal with its screen
// layer, over every .ANS file of the art collection in the order the emulator's benchmark
// reads them, the screen reset before each file as the emulator's state is. The bytes go in
// as they are, with UTF-8 off, so the code page 437 characters arrive as 8-bit codes (libvterm
// takes 0x80-0x9F as C1 controls, as any ECMA-48 terminal does). Two ways of feeding: each
// file in one call (libvterm's own best case) and one byte per call (how the door feeds its
// emulator, byte by byte).
// Does not own: the emulator's own figure (emulator_bench), the table (run-all).
// Run: build-*/bench/vterm_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/art_files.h"


namespace {

// What the terminal answers (device status reports in some art) goes nowhere, but is taken
// so that its output buffer never fills.
void DropOutput(const char* bytes, size_t length, void* user) {
  *static_cast<size_t*>(user) += length;
}

struct Terminal {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  size_t answered = 0;
  Terminal() {
    vt = vterm_new(25, 80);
    vterm_set_utf8(vt, 0);
    vterm_output_set_callback(vt, DropOutput, &answered);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
  }
  ~Terminal() { vterm_free(vt); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
};

void KeepScreen(Terminal& terminal) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(terminal.screen, VTermPos{0, 0}, &cell);
  benchmark::DoNotOptimize(cell.chars[0]);
}

void VtermWholeFiles(benchmark::State& state) {
  const std::vector<std::string> files = LoadArt("ans");
  Terminal terminal;
  for (auto _ : state) {
    for (const std::string& file : files) {
      vterm_screen_reset(terminal.screen, 1);
      vterm_input_write(terminal.vt, file.data(), file.size());
    }
    KeepScreen(terminal);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(files)));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(VtermWholeFiles)->Name("VtermOnArt/ansi");

void VtermByteAtATime(benchmark::State& state) {
  const std::vector<std::string> files = LoadArt("ans");
  Terminal terminal;
  for (auto _ : state) {
    for (const std::string& file : files) {
      vterm_screen_reset(terminal.screen, 1);
      for (const char& code : file) vterm_input_write(terminal.vt, &code, 1);
    }
    KeepScreen(terminal);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(files)));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(VtermByteAtATime)->Name("VtermOnArt/ansi_byte_at_a_time");

}  // namespace

BENCHMARK_MAIN();
