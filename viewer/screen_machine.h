// The machine the viewer's emulator draws on: screen memory and a cursor, nothing else.
//
// Owns: the 80 x 25 cells and the hardware cursor the kit's emulator writes, and plain
// answers for every other service (no keys, no line, no sound, no child programs), so the
// viewer builds no door's machine: it reads no door setting, opens no line and keeps no log.
// Does not own: drawing the cells on a terminal (platform/host/host_own_terminal.h) or the
// emulator.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/machine.h"

class ScreenMachine final : public tocsinet::Machine {
 public:
  ScreenMachine();

  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }

  uint32_t ReadTicks() override;
  void Sleep(bool wakeOnInput) override { (void)wakeOnInput; }
  bool PeekKey(uint16_t& key) override {
    (void)key;
    return false;
  }
  bool TakeKey(uint16_t& key) override {
    (void)key;
    return false;
  }
  uint8_t ShiftFlags() override { return 0; }
  uint8_t* ScreenMemory() override { return cells_; }
  void SetHardwareCursor(int row, int column) override {
    cursorRow_ = row;
    cursorColumn_ = column;
  }
  bool HasConsole() override { return false; }
  void Interrupt(uint8_t number, tocsinet::Registers& regs) override {
    (void)number;
    (void)regs;
  }
  // The CRT controller's port of a colour adapter, as the PC's BIOS data area keeps it.
  uint8_t ReadBiosData(uint16_t offset) override { return offset == 0x63 ? 0xD4 : 0; }
  uint8_t ReadPort(uint16_t port) override {
    (void)port;
    return 0;
  }
  void SerialOpen(int port, int& irq, int dataBits, int parity, int32_t speed, int handshake,
                  int useFossil) override;
  void SerialClose() override {}
  void SerialPurgeInput() override {}
  int SerialCharWaiting() override { return 0; }
  int SerialReadChar() override { return 0; }
  void SerialSendString(const std::string& bytes) override { (void)bytes; }
  void SerialSetCarrierWatch(int mode) override { (void)mode; }
  int SerialCarrierLost() override { return 0; }
  void SerialSetDtr(int on) override { (void)on; }
  void PlayTone(int hertz, int ticks) override {
    (void)hertz;
    (void)ticks;
  }
  int RunCommand(const std::string& commandLine) override {
    (void)commandLine;
    return -1;
  }
  void SetChildEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) override {
    (void)variables;
  }
  std::string CommandTail() override { return {}; }
  std::optional<std::string> GetEnv(const std::string& name) override {
    (void)name;
    return std::nullopt;
  }
  std::string CurrentDirectory() override { return "."; }
  void ReportToSysop(const std::string& text) override;
  [[noreturn]] void EndProgram(int status) override;
  int SerialPeekChar() override { return -1; }

 private:
  uint8_t cells_[tocsinet::kScreenBytes];
  int cursorRow_ = 0, cursorColumn_ = 0;
};
