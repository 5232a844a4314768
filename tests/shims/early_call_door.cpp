// A door that calls the kit too early, as a door author's first draft might: with
// --no-machine before it has installed the host machine, else after reading the drop file
// but before starting its session.
#include <string>

#include <tocsinet/kit.h>

using namespace tocsinet;

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--no-machine") {
    SendText("hello");
    return 0;
  }
  DoorIdentity door{"early", "Early", "1.0", "Sends before its session.\n", ""};
  InstallHostMachine(argc, argv, door);
  ReadDropFile();
  SendText("hello");
  return 0;
}
