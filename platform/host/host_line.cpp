// Owns: the caller's line on the host (plain standard input and output until the full
// line drivers land).
#include "platform/host/host_line.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <deque>

struct HostLine::Impl {
  int in = -1, out = -1;
  bool active = false, lost = false;
  std::deque<unsigned char> buffer;
};

HostLine::HostLine() : impl_(new Impl) {}
HostLine::~HostLine() {
  Close();
  delete impl_;
}
void HostLine::Configure(const std::string&, int) {}
void HostLine::Open(int port, int&, int, int) {
  if (port <= 0) return;
  impl_->in = 0;
  impl_->out = 1;
  impl_->active = true;
}
void HostLine::Close() { impl_->active = false; }
void HostLine::PurgeInput() { impl_->buffer.clear(); }
void HostLine::Pump() {
  if (!impl_->active || impl_->lost) return;
  while (impl_->buffer.size() < 2048) {
    pollfd p{impl_->in, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    unsigned char c;
    if (read(impl_->in, &c, 1) != 1) {
      impl_->lost = true;
      return;
    }
    impl_->buffer.push_back(c);
  }
}
int HostLine::CharWaiting() {
  Pump();
  return impl_->buffer.empty() ? 0 : 1;
}
int HostLine::ReadChar() {
  Pump();
  if (impl_->buffer.empty()) return 0;
  int c = impl_->buffer.front();
  impl_->buffer.pop_front();
  return c;
}
void HostLine::SendString(const std::string& bytes) {
  if (!impl_->active || impl_->lost) return;
  if (write(impl_->out, bytes.data(), bytes.size()) < 0) impl_->lost = true;
}
void HostLine::SetCarrierWatch(int) {}
int HostLine::CarrierLost() {
  Pump();
  return impl_->active && impl_->lost ? 1 : 0;
}
void HostLine::SetDtr(int) {}
int HostLine::InputFd() const { return impl_->active && !impl_->lost ? impl_->in : -1; }
bool HostLine::IsSameStream(int) const { return false; }
int HostLine::InFd() const { return impl_->active ? impl_->in : -1; }
int HostLine::OutFd() const { return impl_->active ? impl_->out : -1; }
bool HostLine::Active() const { return impl_->active; }
