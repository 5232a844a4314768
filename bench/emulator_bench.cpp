// The local screen emulator's speed on real ANSI and AVATAR art, and the cost of the AVATAR
// repeats that would draw far more than a screen.
//
// Owns: the measures over every .ANS and .AVT file of the art collection, each file drawn on
// a fresh screen: EmulateChar a byte at a time on the test machine; LocalWrite a whole file
// at a time (the block path) on the host machine without a console; LocalWrite on the host
// machine with its console on a pseudo-terminal, the console redrawn once per file (what the
// sysop's terminal is sent is counted too). And the processor time of two repeat bombs: the
// 11 bytes of nested repeats on the kit's window, and the fuzzer's slow unit as the fuzzer
// feeds it (its window from its first five bytes, then a byte at a time).
// Run: build-*/bench/emulator_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "doorkit/emulator/emulator.h"
#include "doorkit/output/output.h"
#include "doorkit/state/kit_state.h"
#include "platform/host/host_machine.h"
#include "platform/testmachine/test_machine.h"

#include "bench/art_files.h"
#include "fuzz/emulator_window.h"

using namespace tocsinet;

namespace {

void FreshEmulator() {
  gKit = KitState{};
  gKit.avatarEnabled = 1;
  ResetEmulator();
}

void EmulateCharOnArt(benchmark::State& state, const std::string& kind) {
  TestMachine machine;
  const std::vector<std::string> files = LoadArt(kind);
  for (auto _ : state) {
    for (const std::string& file : files) {
      FreshEmulator();
      for (char code : file) EmulateChar(static_cast<uint8_t>(code));
    }
    benchmark::DoNotOptimize(machine.screen[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(files)));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK_CAPTURE(EmulateCharOnArt, ansi, std::string("ans"));
BENCHMARK_CAPTURE(EmulateCharOnArt, avatar, std::string("avt"));

// The host machine, once for the process: headless, or with its console on a pseudo-
// terminal whose other side a thread reads (and counts) as a terminal would.
struct HostRig {
  std::unique_ptr<HostMachine> machine;
  int master = -1;
  std::thread reader;
  std::atomic<long long> received{0};
};

HostRig& Rig(bool withConsole) {
  static HostRig headless, console;
  HostRig& rig = withConsole ? console : headless;
  if (rig.machine) return rig;
  if (withConsole) {
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&rig.master, &slave, nullptr, nullptr, &size) != 0) std::abort();
    setenv("TOCSINET_CONSOLE", ttyname(slave), 1);
    setenv("TOCSINET_CONSOLE_TERM", "xterm-256color", 1);
    rig.reader = std::thread([&rig] {
      char buffer[65536];
      for (;;) {
        ssize_t got = read(rig.master, buffer, sizeof buffer);
        if (got <= 0) return;
        rig.received += got;
      }
    });
    rig.reader.detach();
  } else {
    setenv("TOCSINET_CONSOLE", "none", 1);
  }
  setenv("TOCSINET_SOUND", "none", 1);
  rig.machine = std::make_unique<HostMachine>(std::string());
  InstallMachine(rig.machine.get());
  rig.machine->BeginSession(true, -1);
  return rig;
}

void LocalWriteOnArt(benchmark::State& state, const std::string& kind, bool withConsole) {
  HostRig& rig = Rig(withConsole);
  InstallMachine(rig.machine.get());
  if (withConsole && !rig.machine->HasConsole()) {
    state.SkipWithError("the console did not open on the pseudo-terminal");
    return;
  }
  const std::vector<std::string> files = LoadArt(kind);
  const long long receivedBefore = rig.received;
  for (auto _ : state) {
    for (const std::string& file : files) {
      FreshEmulator();
      LocalWrite(file);
      // One redraw per file: what the sysop's terminal gets for each picture.
      if (withConsole) rig.machine->Console().Flush(true);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes(files)));
  state.counters["files"] = static_cast<double>(files.size());
  if (withConsole) {
    state.counters["terminal_bytes_per_file"] = benchmark::Counter(
        static_cast<double>(rig.received - receivedBefore) /
        static_cast<double>(files.size() * std::max<int64_t>(1, state.iterations())));
  }
}
BENCHMARK_CAPTURE(LocalWriteOnArt, ansi, std::string("ans"), false);
BENCHMARK_CAPTURE(LocalWriteOnArt, avatar, std::string("avt"), false);
BENCHMARK_CAPTURE(LocalWriteOnArt, console_redraw, std::string(), true);

std::string ReadSeed(const char* name) {
  std::ifstream in(std::string(TOCSINET_SOURCE_DIR) + "/fuzz/corpus/emulator/" + name,
                   std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

void RepeatBombElevenBytes(benchmark::State& state) {
  TestMachine machine;
  const std::string bomb("\x16\x19\x07\x16\x19\x03\x19\x78\xff\xff\xff", 11);
  for (auto _ : state) {
    FreshEmulator();
    EmulateText(bomb);
    benchmark::DoNotOptimize(machine.screen[0]);
  }
}
BENCHMARK(RepeatBombElevenBytes)->Name("RepeatBomb/eleven_bytes")->Unit(benchmark::kMillisecond);

void RepeatBombSlowUnit(benchmark::State& state) {
  TestMachine machine;
  const std::string unit = ReadSeed("slow-repeat-unit");
  if (unit.size() != 784) {
    state.SkipWithError("fuzz/corpus/emulator/slow-repeat-unit is missing");
    return;
  }
  for (auto _ : state) {
    StartFuzzerEmulator(reinterpret_cast<const uint8_t*>(unit.data()));
    for (size_t i = 5; i < unit.size(); ++i) EmulateChar(static_cast<uint8_t>(unit[i]));
    benchmark::DoNotOptimize(machine.screen[0]);
  }
}
BENCHMARK(RepeatBombSlowUnit)->Name("RepeatBomb/slow_unit")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
