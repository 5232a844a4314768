// Owns: the room's thread for the web pages and what they are sent.
#include "web/web_room.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/host/host_clock.h"
#include "room/room_link.h"
#include "room/room_list.h"
#include "room/room_protocol.h"

using namespace tocsinet;

namespace {

// While a door must be asked again (busy, full, refused, ended), the folder is looked at again
// this often, as tocsinet-sysop's table does.
constexpr long long kRescanMs = 1000;
// Events a page may fall behind by: an alarm is 30 tones.
constexpr std::size_t kEventsKept = 256;

std::string Base64(const uint8_t* bytes, std::size_t count) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((count + 2) / 3 * 4);
  for (std::size_t i = 0; i < count; i += 3) {
    uint32_t n = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < count) n |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < count) n |= bytes[i + 2];
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += i + 1 < count ? kDigits[(n >> 6) & 63] : '=';
    out += i + 2 < count ? kDigits[n & 63] : '=';
  }
  return out;
}

std::string TimeOn(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60));
  return buffer;
}

std::string Field(const char* name, const std::string& value) {
  return std::string("\"") + name + "\":" + JsonString(value);
}

// Links the folder must be looked at again for: a door that was busy or full, or refused,
// is asked again, and an ended one's row goes after it has been shown as ended.
bool NeedsAskingAgain(RoomWatch& watch) {
  for (const auto& link : watch.Links()) {
    if (link->waiting || link->gone || !link->refusal.empty()) return true;
  }
  return false;
}

long long MillisecondsToNextMinute() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return (60 - now.tv_sec % 60) * 1000 - now.tv_nsec / 1000000;
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

WebRoom::~WebRoom() { Stop(); }

bool WebRoom::Start(std::function<void()> wake) {
  wake_ = std::move(wake);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void WebRoom::Stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (wakeFd_ >= 0) close(wakeFd_);
  wakeFd_ = -1;
}

void WebRoom::AddEvent(std::string json) {
  std::lock_guard<std::mutex> lock(mutex_);
  events_.emplace_back(++lastEvent_, std::move(json));
  news_ = true;
  while (events_.size() > kEventsKept) events_.pop_front();
}

void WebRoom::Run() {
  RoomWatch watch(folder_);
  int folderFd = watch.WatchFolder();
  watch.Rescan();
  RoomEvents events;
  events.tone = [this](RoomLink& link, int hertz, int ticks) {
    AddEvent("{\"type\":\"tone\"," + Field("node", link.node) + ",\"hertz\":" + std::to_string(hertz) +
             ",\"ticks\":" + std::to_string(ticks) + "}");
  };
  std::set<std::string> alarming;  // the nodes whose alarm has been told
  events.stateChanged = [this, &alarming](RoomLink& link, DoorState) {
    if (!InAlarm(link.view)) {
      alarming.erase(link.node);
    } else if (alarming.insert(link.node).second) {
      AddEvent("{\"type\":\"alarm\"," + Field("node", link.node) + "," +
               Field("caller", ShownText(link.view.callerName)) + "," + Field("location", ShownText(link.view.location)) + "}");
    }
  };
  long long lastRescan = HostMonotonicMs();
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) break;
    }
    bool more = watch.ReadAll(events);
    long long now = HostMonotonicMs();
    bool polling = folderFd < 0 || NeedsAskingAgain(watch);
    if ((polling && now - lastRescan >= kRescanMs) || watch.FolderChanged()) {
      watch.Rescan();
      lastRescan = now;
    }
    std::vector<std::pair<std::string, uint16_t>> keys;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      keys.swap(keys_);
    }
    for (const auto& [node, key] : keys) {
      RoomLink* link = watch.Find(node);
      if (link != nullptr && !link->gone && link->distrust.empty()) SendKeyToLink(*link, key);
    }
    Publish(watch, static_cast<int64_t>(time(nullptr)));
    bool news = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::swap(news, news_);
    }
    // The server wakes only for something to send: an idle room costs it nothing.
    if (news && wake_) wake_();

    std::vector<pollfd> fds;
    fds.push_back({wakeFd_, POLLIN, 0});
    if (folderFd >= 0) fds.push_back({folderFd, POLLIN, 0});
    watch.AddWaitDescriptors(fds);
    // A room whose doors are all linked is woken by its folder and its doors alone, and for
    // the time column once a minute, on the minute (a door's time on may show up to a minute
    // late): at rest it costs next to nothing.
    long long wait = NeedsAskingAgain(watch) || folderFd < 0 ? kRescanMs - (HostMonotonicMs() - lastRescan)
                                                             : MillisecondsToNextMinute();
    long long toRead = watch.MillisecondsToRead();
    if (toRead >= 0 && toRead < wait) wait = toRead;
    if (wait < 0 || more) wait = 0;
    poll(fds.data(), fds.size(), static_cast<int>(wait));
    uint64_t count = 0;
    (void)!read(wakeFd_, &count, sizeof count);
  }
}

void WebRoom::Publish(RoomWatch& watch, int64_t now) {
  std::string table = "{\"type\":\"table\"," + Field("folder", watch.Folder()) + ",\"nodes\":[";
  std::map<std::string, std::string> screens;
  bool first = true;
  for (const auto& owned : watch.Links()) {
    const RoomLink& link = *owned;
    const RoomNode& v = link.view;
    bool stateKnown = v.described || link.gone || link.waiting || !link.refusal.empty();
    bool live = v.described && !link.gone;
    table += first ? "{" : ",{";
    first = false;
    table += Field("node", link.node) + "," + Field("caller", ShownText(v.callerName)) + "," +
             Field("level", ShownText(v.securityLevel)) + "," + Field("location", ShownText(v.location)) + "," +
             Field("state", stateKnown ? StateText(link) : "") + "," +
             Field("left", live ? std::to_string(v.minutesLeft) : "") + "," +
             Field("on", live ? TimeOn(now - v.startTime) : "") + ",\"alarm\":" +
             (!link.gone && InAlarm(v) ? "true" : "false") + ",\"gone\":" + (link.gone ? "true" : "false") +
             ",\"trusted\":" + (link.distrust.empty() ? "true" : "false") + "}";
    // A door not trusted shows nothing of its screen: its socket is someone else's.
    if (!link.distrust.empty() || !v.screenKnown) continue;
    std::string source(reinterpret_cast<const char*>(v.cells.data()), v.cells.size());
    source += StateText(link) + '\0' + std::to_string(v.cursorRow) + ',' + std::to_string(v.cursorColumn) +
              (link.gone ? 'g' : 'l');
    std::string& made = screenSources_[link.node];
    if (source == made) continue;
    made = std::move(source);
    screens[link.node] = "{\"type\":\"screen\"," + Field("node", link.node) + "," + Field("state", StateText(link)) +
                         ",\"row\":" + std::to_string(v.cursorRow) + ",\"column\":" + std::to_string(v.cursorColumn) +
                         ",\"gone\":" + (link.gone ? "true" : "false") + "," +
                         Field("cells", Base64(v.cells.data(), v.cells.size())) + "}";
  }
  table += "]}";
  std::lock_guard<std::mutex> lock(mutex_);
  if (table != tableJson_) {
    tableJson_ = std::move(table);
    ++tableVersion_;
    news_ = true;
  }
  for (auto& [node, json] : screens) {
    Screen& screen = screens_[node];
    if (screen.json != json) {
      screen.json = std::move(json);
      ++screen.version;
      news_ = true;
    }
  }
}

bool WebRoom::TableNewerThan(uint64_t& seen, std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tableVersion_ == 0 || tableVersion_ == seen) return false;
  seen = tableVersion_;
  json = tableJson_;
  return true;
}

bool WebRoom::ScreenNewerThan(const std::string& node, uint64_t& seen, std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = screens_.find(node);
  if (it == screens_.end() || it->second.version == seen) return false;
  seen = it->second.version;
  json = it->second.json;
  return true;
}

bool WebRoom::EventAfter(uint64_t& seen, std::string& json) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [number, text] : events_) {
    if (number > seen) {
      seen = number;
      json = text;
      return true;
    }
  }
  return false;
}

uint64_t WebRoom::LastEvent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lastEvent_;
}

void WebRoom::SendKey(const std::string& node, uint16_t key) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // As a link's own bound: keys beyond what a door could take are dropped, not queued.
    if (keys_.size() >= 1024) return;
    keys_.emplace_back(node, key);
  }
  uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
}
