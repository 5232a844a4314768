// Owns: the room printed once.
#include "sysop/room_list.h"

#include <poll.h>
#include <time.h>

#include <vector>

#include "platform/cp437.h"
#include "platform/host/host_clock.h"

namespace {

// A door answers at once unless it is busy (a tone, a child program); the list does not
// wait for one longer than this.
constexpr long long kAnswerWaitMs = 2000;

// A link that is gone counts as answered, so a dead door's socket does not hold the list for the
// whole wait.
bool Answered(const RoomLink& link) { return link.gone || link.view.screenKnown; }

}  // namespace

std::string ShownText(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) text += Cp437ToUtf8(c);
  return text;
}

std::string ClockText(int64_t unixSeconds) {
  time_t t = static_cast<time_t>(unixSeconds);
  tm local{};
  localtime_r(&t, &local);
  char buffer[16];
  strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
  return buffer;
}

std::string StateText(const RoomLink& link) {
  // A door that greeted before its link closed has "ended"; one that refused or never greeted is
  // "gone".
  if (link.gone) return link.view.greeted ? "ended" : "gone";
  return DoorStateName(link.view.state);
}

int ListRoom(const std::string& folder, std::FILE* out) {
  RoomWatch watch(folder);
  watch.Rescan();
  long long deadline = HostMonotonicMs() + kAnswerWaitMs;
  // Both callbacks stay empty; ReadLink tests each one before calling it.
  RoomEvents none;
  for (;;) {
    watch.ReadAll(none);
    bool all = true;
    for (auto& link : watch.Links()) all = all && Answered(*link);
    long long left = deadline - HostMonotonicMs();
    // Leaving at zero or below also keeps a negative timeout from poll, which would wait without
    // end.
    if (all || left <= 0) break;
    std::vector<pollfd> fds;
    watch.AddWaitDescriptors(fds);
    // The result is not needed: after news, a timeout or a signal, the loop reads again and works
    // out the time left afresh.
    poll(fds.data(), fds.size(), static_cast<int>(left));
  }
  std::fprintf(out, "%s\n", kRoomListHeader);
  for (auto& link : watch.Links()) {
    const RoomNode& v = link->view;
    if (!v.described) {
      // Six tabs keep the seven columns of the header, with only NODE and STATE filled.
      std::fprintf(out, "%s\t\t\t\t%s\t\t\n", link->node.c_str(), link->gone ? "gone" : "busy");
      continue;
    }
    std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%d\t%s\n", link->node.c_str(), ShownText(v.callerName).c_str(),
                 ShownText(v.securityLevel).c_str(), ShownText(v.location).c_str(), StateText(*link).c_str(),
                 static_cast<int>(v.minutesLeft), ClockText(v.startTime).c_str());
  }
  std::fflush(out);
  return 0;
}
