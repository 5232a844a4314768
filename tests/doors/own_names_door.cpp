// A door with functions of its own named as three of the kit's: TimeCheck, HangUp and
// CapitalizeName. Built as it is they are global, as in a door written before it used the
// kit; built with OWN_NAMES_IN_KIT_NAMESPACE they are defined in the kit's namespace itself,
// with the kit's signatures. Either way the kit must go on calling its own, and the door's
// own calls must reach the door's.
//
// Each of the door's three notes its call in MINE.TXT, and its CapitalizeName answers
// "MINE(...)". The door calls each once before anything else, then runs a session: it shows
// "Caller: " and the caller's name as the kit cased it, "Own: " and its own CapitalizeName
// of "ann smith", "Ready.", and ends on the caller's "q".
#include <cstdint>
#include <cstdio>
#include <string>

#include <tocsinet/kit.h>

namespace {

void NoteMine(const char* name) {
  if (FILE* file = std::fopen("MINE.TXT", "a")) {
    std::fprintf(file, "%s\n", name);
    std::fclose(file);
  }
}

}  // namespace

#ifdef OWN_NAMES_IN_KIT_NAMESPACE
namespace tocsinet {
#endif

void TimeCheck(int16_t mode) {
  (void)mode;
  NoteMine("TimeCheck");
}

void HangUp() { NoteMine("HangUp"); }

std::string CapitalizeName(const std::string& name) {
  NoteMine("CapitalizeName");
  return "MINE(" + name + ")";
}

#ifdef OWN_NAMES_IN_KIT_NAMESPACE
}  // namespace tocsinet
#define OWN(name) tocsinet::name
#else
#define OWN(name) ::name
#endif

int main(int argc, char** argv) {
  OWN(TimeCheck)(0);
  OWN(HangUp)();
  const std::string own = OWN(CapitalizeName)("ann smith");

  tocsinet::DoorIdentity door{"ownnames", "Own names", "1.0", "A door whose functions are named as the kit's.\n",
                              "", {}, ""};
  tocsinet::InstallHostMachine(argc, argv, door);
  tocsinet::ReadDropFile();
  tocsinet::KitMessages messages;
  tocsinet::KitSettings settings{};
  tocsinet::FillDoorKitTables(messages, settings, door);
  tocsinet::StartDoorSession(messages, settings);
  tocsinet::SendLine("Caller: " + tocsinet::ShownCallerName());
  tocsinet::SendLine("Own: " + own);
  tocsinet::SendLine("Ready.");
  for (;;) {
    tocsinet::WaitForKey();
    if (tocsinet::GetKey() == "q") tocsinet::DoorExit();
  }
}
