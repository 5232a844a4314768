// A stream of the caller's line on what a BBS hands over: a pseudo-terminal (opened again by
// its node) and a pipe (through /proc) each get a non-blocking description of their own that
// reaches the same terminal or pipe, and the BBS's own description keeps its flags.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/descriptors.h"
#include "platform/host/line_stream.h"
#include "tests/support/pty.h"

using namespace tocsinet;

namespace {

bool Blocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0; }

TEST(LineStream, ATerminalOrAPipeGetsADescriptionOfItsOwn) {
  Pty pty;
  ASSERT_TRUE(pty.Open(true));
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct Case {
    const char* what;
    int inherited;
    int access;
    int otherEnd;  // where the bytes written are read
  } cases[] = {{"pseudo-terminal", pty.slave, O_WRONLY, pty.master}, {"pipe", pipeEnds[1], O_WRONLY, pipeEnds[0]}};
  for (const Case& c : cases) {
    LineStream stream;
    ASSERT_TRUE(stream.Attach(c.inherited, c.access)) << c.what;
    EXPECT_NE(stream.Fd(), c.inherited) << c.what;
    EXPECT_TRUE(SameStream(stream.Fd(), c.inherited)) << c.what;
    EXPECT_FALSE(Blocking(stream.Fd())) << c.what;
    EXPECT_TRUE(Blocking(c.inherited)) << c.what << ": the BBS's description changed";
    EXPECT_NE(fcntl(stream.Fd(), F_GETFD) & FD_CLOEXEC, 0) << c.what;
    const unsigned char text[] = "hello";
    size_t put = 0;
    ASSERT_EQ(stream.Write(text, 5, put), StreamResult::Done) << c.what;
    ASSERT_EQ(put, 5u);
    std::string got;
    if (c.inherited == pty.slave) {
      got = ReadUntilMarker(pty.master, pty.slave);  // a terminal hands bytes on later
    } else {
      char bytes[8] = {};
      ssize_t n = read(c.otherEnd, bytes, sizeof bytes);
      got.assign(bytes, n > 0 ? static_cast<size_t>(n) : 0);
    }
    EXPECT_EQ(got, "hello") << c.what;
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
