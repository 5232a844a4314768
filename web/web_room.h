// The room as the web pages see it: the doors' links, followed on a thread of their own, and
// what each page is sent, as JSON texts with versions.
//
// Owns: the thread that watches the room folder and reads every door (room_link.h: the same
// links, trust and rates as tocsinet-sysop's), the table's text (the terminal table's
// columns), each node's screen (its 4000 bytes, cursor and state), the doors' tones and
// alarm starts as numbered events, and the keys the pages send, handed to the links.
// Does not own: the pages, their sessions or the HTTP server (web_server.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tocsinet { class RoomWatch; }

class WebRoom {
 public:
  explicit WebRoom(std::string folder) : folder_(std::move(folder)) {}
  ~WebRoom();
  WebRoom(const WebRoom&) = delete;
  WebRoom& operator=(const WebRoom&) = delete;

  // Starts the thread; wake is called (from it) whenever something new may be sent. False
  // when no thread or wake-up descriptor can be made.
  bool Start(std::function<void()> wake);
  void Stop();

  // The table, when its version is newer than seen (seen is moved on).
  bool TableNewerThan(uint64_t& seen, std::string& json);
  // The node's screen, when newer than seen.
  bool ScreenNewerThan(const std::string& node, uint64_t& seen, std::string& json);
  // The next event after seen, if any (seen moved on to it). A page that falls behind by
  // more than the events kept misses the oldest.
  bool EventAfter(uint64_t& seen, std::string& json);
  // The number of the newest event: a page that opens now starts after it.
  uint64_t LastEvent();
  // A key for the node's door, exactly as the room's keys are taken.
  void SendKey(const std::string& node, uint16_t key);

 private:
  void Run();
  void Publish(tocsinet::RoomWatch& watch, int64_t now);
  void AddEvent(std::string json);

  std::string folder_;
  std::function<void()> wake_;
  std::thread thread_;
  int wakeFd_ = -1;
  bool stop_ = false;
  bool news_ = false;  // something changed since the server was last woken

  std::mutex mutex_;
  uint64_t tableVersion_ = 0;
  std::string tableJson_;
  struct Screen {
    uint64_t version = 0;
    std::string json;
  };
  std::map<std::string, Screen> screens_;
  std::deque<std::pair<uint64_t, std::string>> events_;
  uint64_t lastEvent_ = 0;
  std::vector<std::pair<std::string, uint16_t>> keys_;
  // The room thread's own: what each screen's JSON was made from, so an unchanged screen
  // (every door's, as the room is looked at each second) is not encoded again.
  std::map<std::string, std::string> screenSources_;
};

// text as a JSON string, quotes included; text is UTF-8 already.
std::string JsonString(const std::string& text);
