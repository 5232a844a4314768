// A door on the kit that keeps its data as door authors write it: a global ofstream and a C
// stream, both written before the session and by its exit hooks, never flushed by hand. Its
// files are whole after an end only if the end flushes C streams and runs static destructors
// as exit() does.
//
// The caller's "q" ends it through DoorExit, "s" through DoorExitWithStatus(5). Settings of
// its own: ENDS_DOOR_IDLE_SECONDS (the caller's inactivity time-out), ENDS_DOOR_HANG (an exit
// hook, run first, that never returns). Its destructors log "the door's destructors ran".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <tocsinet/kit.h>

using namespace tocsinet;

namespace {

constexpr int kLines = 200;

std::ofstream gJournal;
FILE* gNotes = nullptr;
bool gMachineInstalled = false;

// A door's static object whose destructor still reaches the kit, after the kit has ended
// the door: it must find the kit whole (its line closed, its log still there).
struct Farewell {
  ~Farewell() {
    if (!gMachineInstalled) return;
    SendLine("Gone.");
    WriteLog("endsdoor: the door's destructors ran");
  }
} gFarewell;

const char* ReasonName(DoorEndReason reason) {
  switch (reason) {
    case DoorEndReason::BackToBbs: return "back to the BBS";
    case DoorEndReason::CarrierLost: return "carrier lost";
    case DoorEndReason::TimeLimit: return "time limit";
    case DoorEndReason::Inactivity: return "inactivity";
    case DoorEndReason::SysopHangUp: return "Alt-H";
    case DoorEndReason::SysopExit: return "Alt-X";
    case DoorEndReason::SysopReturn: return "Alt-R";
    case DoorEndReason::Terminated: return "terminated";
    case DoorEndReason::InternalError: return "internal error";
    case DoorEndReason::NoDropFile: return "no drop file";
  }
  return "?";
}

void Write(const std::string& line) {
  gJournal << line << '\n';
  std::fputs((line + "\n").c_str(), gNotes);
}

// Registered first, so run last.
void NoteHooksDone(DoorEndReason, void*) { Write("hooks done"); }

void NoteEnd(DoorEndReason reason, void*) { Write(std::string("end: ") + ReasonName(reason)); }

[[noreturn]] void Hang(DoorEndReason, void*) {
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  DoorIdentity door{"endsdoor", "Ends", "1.0", "A door whose files must be whole after every end.\n", "", {}, ""};
  InstallHostMachine(argc, argv, door);
  gMachineInstalled = true;
  gJournal.open("JOURNAL.TXT");
  gNotes = std::fopen("NOTES.TXT", "w");
  if (!gJournal || gNotes == nullptr) return 1;
  for (int i = 0; i < kLines; ++i) Write("line " + std::to_string(i));
  AddDoorExitHook(NoteHooksDone, nullptr);
  AddDoorExitHook(NoteEnd, nullptr);
  if (std::getenv("ENDS_DOOR_HANG") != nullptr) AddDoorExitHook(Hang, nullptr);

  ReadDropFile();
  KitMessages messages;
  KitSettings settings{};
  FillDoorKitTables(messages, settings, door);
  if (const char* idle = std::getenv("ENDS_DOOR_IDLE_SECONDS")) {
    settings[kSettingIdleSeconds] = static_cast<int16_t>(std::atoi(idle));
  }
  StartDoorSession(messages, settings);
  SendLine("Ready.");
  for (;;) {
    WaitForKey();
    const std::string key = GetKey();
    if (key == "q") DoorExit();
    if (key == "s") DoorExitWithStatus(5);
  }
}
