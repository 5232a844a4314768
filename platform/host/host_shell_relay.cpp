// Owns: the relayed shell's pseudo-terminal and the bytes between it and its room client.
// Does not own: the child (host_child.cpp) or the client's socket (room/room_door.cpp).
//
// The door never waits for the client: the shell's output is read only while the client's
// queue is short, so a client that reads slowly holds the shell back (the kernel's flow
// control on the pseudo-terminal), never the door or the caller.
#include "platform/host/host_shell_relay.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/cp437.h"
#include "room/room_door.h"

namespace tocsinet {

namespace {

// The shell's output is read while the client has less than this queued, a block at most
// this large a turn: the client's queue stays well under what would drop it.
constexpr std::size_t kOutputBlock = 4096;
// What is left to read once the shell has ended goes to the client up to this much.
constexpr std::size_t kLastOutput = 8192;
// Typed bytes held for a shell that does not read them; more are dropped.
constexpr std::size_t kHeldInput = 4096;
// A window the client never described.
constexpr int kDefaultRows = 24, kDefaultColumns = 80;

struct ExtendedKey {
  uint8_t scan;
  const char* bytes;
};

// The PC's extended keys as an xterm sends them.
constexpr std::array kExtendedKeys{
    ExtendedKey{0x3B, "\x1bOP"},   ExtendedKey{0x3C, "\x1bOQ"},   ExtendedKey{0x3D, "\x1bOR"},
    ExtendedKey{0x3E, "\x1bOS"},   ExtendedKey{0x3F, "\x1b[15~"}, ExtendedKey{0x40, "\x1b[17~"},
    ExtendedKey{0x41, "\x1b[18~"}, ExtendedKey{0x42, "\x1b[19~"}, ExtendedKey{0x43, "\x1b[20~"},
    ExtendedKey{0x44, "\x1b[21~"}, ExtendedKey{0x47, "\x1b[H"},   ExtendedKey{0x48, "\x1b[A"},
    ExtendedKey{0x49, "\x1b[5~"},  ExtendedKey{0x4B, "\x1b[D"},   ExtendedKey{0x4D, "\x1b[C"},
    ExtendedKey{0x4F, "\x1b[F"},   ExtendedKey{0x50, "\x1b[B"},   ExtendedKey{0x51, "\x1b[6~"},
    ExtendedKey{0x52, "\x1b[2~"},  ExtendedKey{0x53, "\x1b[3~"},
};

// Alt with a letter or a digit: the PC's scan code rows, as ESC and the character.
char AltCharacter(uint8_t scan) {
  static constexpr const char kTop[] = "qwertyuiop";   // 0x10-0x19
  static constexpr const char kMiddle[] = "asdfghjkl";  // 0x1E-0x26
  static constexpr const char kBottom[] = "zxcvbnm";    // 0x2C-0x32
  static constexpr const char kDigits[] = "1234567890";  // 0x78-0x81
  if (scan >= 0x10 && scan <= 0x19) return kTop[scan - 0x10];
  if (scan >= 0x1E && scan <= 0x26) return kMiddle[scan - 0x1E];
  if (scan >= 0x2C && scan <= 0x32) return kBottom[scan - 0x2C];
  if (scan >= 0x78 && scan <= 0x81) return kDigits[scan - 0x78];
  return 0;
}

}  // namespace

std::string ShellRelay::KeyBytes(uint16_t key) {
  const auto character = static_cast<uint8_t>(key & 0xFF);
  const auto scan = static_cast<uint8_t>(key >> 8);
  if (character == 8) return "\x7f";  // Backspace, as today's terminals send it
  if (character != 0 && character != 0xE0) {
    if (character < 128) return std::string(1, static_cast<char>(character));
    return Cp437ToUtf8(character);
  }
  for (const ExtendedKey& extended : kExtendedKeys) {
    if (extended.scan == scan) return extended.bytes;
  }
  if (char c = AltCharacter(scan)) return std::string{'\x1b', c};
  return {};
}

bool ShellRelay::Open(int clientId) {
  if (!room_.HasClient(clientId)) return false;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  char name[128];
  int child = -1;
  if (grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0) {
    child = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  if (child < 0) {
    close(master);
    return false;
  }
  int flags = fcntl(master, F_GETFL);
  if (flags >= 0) fcntl(master, F_SETFL, flags | O_NONBLOCK);
  master_ = master;
  child_ = child;
  clientId_ = clientId;
  clientGone_ = false;
  input_.clear();
  RoomWindow window = room_.ClientWindow(clientId);
  term_ = window.term.empty() ? "xterm-256color" : window.term;
  if (window.rows <= 0) {
    window.rows = kDefaultRows;
    window.columns = kDefaultColumns;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(window.rows);
  size.ws_col = static_cast<unsigned short>(window.columns);
  ioctl(master_, TIOCSWINSZ, &size);
  room_.BeginShell(clientId);
  return true;
}

void ShellRelay::ChildStarted() {
  if (child_ >= 0) close(child_);
  child_ = -1;
}

void ShellRelay::AddWaitDescriptors(std::vector<pollfd>& fds) const {
  if (master_ < 0) return;
  short events = 0;
  // A client with much still queued is waited for through its own socket (the room's).
  if (room_.ShellQueued() < kOutputBlock) events |= POLLIN;
  if (!input_.empty()) events |= POLLOUT;
  // Left out while there is nothing to ask for: a hang-up (the shell's end, every holder
  // of its terminal gone) would wake every wait until the child is reaped.
  if (events != 0) fds.push_back({master_, events, 0});
}

void ShellRelay::Resize() {
  RoomWindow window;
  if (!room_.TakeShellWindowChange(window)) return;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(window.rows);
  size.ws_col = static_cast<unsigned short>(window.columns);
  // The kernel tells the shell's foreground job (SIGWINCH).
  ioctl(master_, TIOCSWINSZ, &size);
}

void ShellRelay::WriteInput() {
  if (input_.size() > kHeldInput) input_.resize(kHeldInput);
  while (master_ >= 0 && !input_.empty()) {
    ssize_t n = write(master_, input_.data(), input_.size());
    if (n > 0) {
      input_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    input_.clear();  // the shell's terminal has gone
  }
}

void ShellRelay::TypeKey(uint16_t key) {
  input_ += KeyBytes(key);
  WriteInput();
}

bool ShellRelay::Serve() {
  if (master_ < 0) return !clientGone_;
  if (!room_.HasClient(clientId_)) {
    // The sysop's connection has gone: the shell's terminal hangs up, as an ssh session's does.
    clientGone_ = true;
    close(master_);
    master_ = -1;
    if (child_ >= 0) close(child_);
    child_ = -1;
    return false;
  }
  Resize();
  input_ += room_.TakeShellInput();
  WriteInput();
  char buffer[kOutputBlock];
  while (room_.ShellQueued() < kOutputBlock) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      room_.SendShellOutput(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing now, or the shell's end (EIO): the child's end is heard by its wait
  }
  return true;
}

void ShellRelay::Close() {
  if (master_ >= 0) {
    // What the shell wrote last ("exit", say) still reaches the client, before the end.
    char buffer[kOutputBlock];
    std::size_t sent = 0;
    while (sent < kLastOutput && room_.ShellQueued() < kLastOutput) {
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      room_.SendShellOutput(buffer, static_cast<std::size_t>(n));
      sent += static_cast<std::size_t>(n);
    }
    close(master_);
    master_ = -1;
  }
  if (child_ >= 0) close(child_);
  child_ = -1;
  if (clientId_ != 0) room_.EndShell();
  clientId_ = 0;
}

}  // namespace tocsinet
