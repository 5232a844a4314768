// Owns: the room printed once.
#include "room/room_list.h"

#include <poll.h>
#include <time.h>

#include <vector>

#include "platform/cp437.h"
#include "platform/host/host_clock.h"

namespace tocsinet {

namespace {

// A door answers at once unless it is busy (a tone, a child program); the list does not
// wait for one longer than this.
constexpr long long kAnswerWaitMs = 2000;

// A refusal is an answer too; a door whose backlog is full has not answered yet.
bool Answered(const RoomLink& link) { return (link.gone && !link.waiting) || link.view.screenKnown; }

// How often the list asks a door with a full backlog again while it waits for answers.
constexpr long long kRetryMs = 100;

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
  if (!link.distrust.empty()) return "untrusted";
  // A door whose frames this program cannot read, being of another version of them.
  if (link.gone && link.view.protocolVersion != 0 && link.view.protocolVersion != kRoomProtocolVersion) {
    return link.view.protocolVersion > kRoomProtocolVersion ? "newer" : "older";
  }
  if (!link.refusal.empty() && !link.view.described) return "full";
  if (link.waiting) return "busy";
  if (link.gone) return link.view.greeted ? "ended" : "gone";
  return DoorStateName(link.view);
}

int ListRoom(const std::string& folder, std::FILE* out) {
  RoomWatch watch(folder);
  watch.Rescan();
  long long deadline = HostMonotonicMs() + kAnswerWaitMs;
  RoomEvents none;
  for (;;) {
    bool more = watch.ReadAll(none);
    bool all = true, waiting = false;
    for (auto& link : watch.Links()) {
      all = all && Answered(*link);
      waiting = waiting || link->waiting;
    }
    long long left = deadline - HostMonotonicMs();
    if (all || left <= 0) break;
    if (more) continue;
    std::vector<pollfd> fds;
    watch.AddWaitDescriptors(fds);
    poll(fds.data(), fds.size(), static_cast<int>(waiting && left > kRetryMs ? kRetryMs : left));
    // A door whose backlog was full is asked again; the others keep their links.
    if (waiting) watch.Rescan();
  }
  std::fprintf(out, "%s\n", kRoomListHeader);
  for (auto& link : watch.Links()) {
    const RoomNode& v = link->view;
    if (!link->distrust.empty()) {
      std::fprintf(stderr, "tocsinet-sysop: node %s: %s\n", link->node.c_str(), link->distrust.c_str());
    }
    if (!v.described) {
      std::string state = link->gone || link->waiting || !link->refusal.empty() ? StateText(*link) : "busy";
      std::fprintf(out, "%s\t\t\t\t%s\t\t\n", link->node.c_str(), state.c_str());
      continue;
    }
    std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%d\t%s\n", link->node.c_str(), ShownText(v.callerName).c_str(),
                 ShownText(v.securityLevel).c_str(), ShownText(v.location).c_str(), StateText(*link).c_str(),
                 static_cast<int>(v.minutesLeft), ClockText(v.startTime).c_str());
  }
  std::fflush(out);
  return 0;
}

}  // namespace tocsinet
