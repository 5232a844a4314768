// One descriptor of the caller's line, read and written without ever blocking.
//
// Owns: getting a private non-blocking view of an inherited descriptor (a socket is used
// as it is with per-call flags; a pipe or terminal is opened afresh, a pseudo-terminal by its
// /dev/pts node, anything else through /proc, so the BBS's own file description keeps its
// flags; else the flags are changed and put back),
// reads and writes that answer at once.
// Does not own: terminal modes (line_terminal) or what the bytes mean (host_line).
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/descriptors.h"

namespace tocsinet {

// What one attempt at reading or writing came to.
enum class StreamResult { Done, WouldBlock, Ended };

class LineStream {
 public:
  LineStream() = default;
  LineStream(const LineStream&) = delete;
  LineStream& operator=(const LineStream&) = delete;
  LineStream(LineStream&& other) noexcept { TakeFrom(other); }
  LineStream& operator=(LineStream&& other) noexcept {
    if (this != &other) {
      Release();
      TakeFrom(other);
    }
    return *this;
  }
  ~LineStream() { Release(); }

  // Takes the inherited descriptor fd; access is O_RDONLY, O_WRONLY or O_RDWR, the way
  // this line uses it. Answers false when fd is not open.
  bool Attach(int fd, int access);
  // Takes a descriptor this line opened itself (already non-blocking); closed on Release.
  void Adopt(int fd);
  // Puts the inherited descriptor's flags back and closes what this stream opened.
  void Release();

  int Fd() const { return fd_; }
  int InheritedFd() const { return inherited_; }
  bool Attached() const { return fd_ >= 0; }
  bool IsSocket() const { return socket_; }

  // Reads up to size bytes: Done with got > 0, WouldBlock, or Ended (end of file, hang-up,
  // or an error: the caller is gone).
  StreamResult Read(unsigned char* buffer, size_t size, size_t& got);
  // Writes up to size bytes: Done with put > 0, WouldBlock, or Ended (broken pipe, reset).
  StreamResult Write(const unsigned char* buffer, size_t size, size_t& put);

 private:
  void TakeFrom(LineStream& other) noexcept;
  int fd_ = -1;
  int inherited_ = -1;
  bool owned_ = false;
  bool socket_ = false;
  int savedFlags_ = -1;  // the inherited description's flags, when they had to be changed
  bool guardSigpipe_ = true;
};

}  // namespace tocsinet
