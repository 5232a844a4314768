// Fuzzes the drop-file reader: any bytes under any drop-file name either fill the session
// record or end the program through the error exit; nothing crashes or hangs. The same
// bytes also go through the name casing, the number parser and the file-exists test.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/dropfile/dropfile.h"
#include "lowlevel/console/console.h"
#include "lowlevel/fexist/fexist.h"
#include "platform/testmachine/test_machine.h"

using namespace tocsinet;

namespace {

const char* const kNames[] = {"DORINFO1.DEF", "DOOR.SYS",   "INFO.BBS",    "CALLINFO.BBS", "SFDOORS.DAT",
                              "CHAIN.TXT",    "PCBOARD.SYS", "DOOR32.SYS", "USER.TXT"};

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/tocsinet-fuzz-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) std::abort();
    return std::string(made);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string name = kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string path = Folder() + "/" + name;
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  TestMachine machine;
  machine.currentDirectory = Folder();
  machine.commandTail = path;
  gSession = SessionInfo{};
  bool ended = false;
  try {
    ReadDropFile();
  } catch (const ProgramEnded& end) {
    ended = true;
    if (end.status != 0) std::abort();
    if (machine.sysopReports.size() != 1 || machine.sysopReports[0].rfind("ERROR: ", 0) != 0) std::abort();
  }
  if (!ended && (!gSession.dropFileRead || gSession.dropFileType < 1 || gSession.dropFileType > 8)) std::abort();
  if (!machine.sent.empty() || !machine.lineLog.empty()) std::abort();
  std::remove(path.c_str());

  std::string cased = CapitalizeName(bytes);
  if (cased.size() != bytes.size()) std::abort();
  (void)ParseNumber(bytes);
  (void)FEXIST(bytes);
  return 0;
}
