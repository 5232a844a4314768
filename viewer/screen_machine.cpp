// Owns: the viewer's screen-only machine.
#include "viewer/screen_machine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/host_clock.h"

using namespace tocsinet;

ScreenMachine::ScreenMachine() {
  for (int i = 0; i < kScreenBytes; i += 2) {
    cells_[i] = ' ';
    cells_[i + 1] = 7;
  }
}

uint32_t ScreenMachine::ReadTicks() {
  // 18.2 ticks a second, from the monotonic clock: the emulator's own timing only ever
  // compares two readings.
  return static_cast<uint32_t>((HostMonotonicMs() * 182 / 10000) % kTicksPerDay);
}

void ScreenMachine::SerialOpen(int port, int& irq, int dataBits, int parity, int32_t speed, int handshake,
                               int useFossil) {
  (void)port;
  (void)irq;
  (void)dataBits;
  (void)parity;
  (void)speed;
  (void)handshake;
  (void)useFossil;
}

void ScreenMachine::ReportToSysop(const std::string& text) { std::fprintf(stderr, "tocsinet-view: %s\n", text.c_str()); }

void ScreenMachine::EndProgram(int status) {
  std::fflush(stdout);
  std::_Exit(status);
}
