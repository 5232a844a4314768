// Owns: the test fixture on the test machine.
#include "tests/support/kit_test.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "doorkit/dropfile/dropfile.h"
#include "doorkit/startup/startup.h"
#include "doorkit/state/kit_state.h"
#include "lowlevel/console/console.h"

KitTest::KitTest() {
  gKit = KitState{};
  gLowLevel = LowLevelState{};
  gSession = SessionInfo{};
  char pattern[] = "/tmp/tocsinet-test-XXXXXX";
  char* made = mkdtemp(pattern);
  folder = made != nullptr ? made : "/tmp";
  machine.currentDirectory = folder;
}

KitTest::~KitTest() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

std::string KitTest::WriteFile(const std::string& name, const std::string& bytes) {
  std::string path = folder + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path;
}

std::string KitTest::ReadFile(const std::string& name) const {
  std::ifstream in(folder + "/" + name, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

bool KitTest::FileExists(const std::string& name) const {
  return std::filesystem::exists(folder + "/" + name);
}

bool KitTest::Ends(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ProgramEnded&) {
    return true;
  }
  return false;
}

void KitTest::StartSession(const std::string& port, const std::string& displayMode,
                           const std::string& minutes) {
  StartSessionWith([](KitMessages&, KitSettings&) {}, port, displayMode, minutes);
}

KitTest::StartAnswer KitTest::StartSessionWith(
    const std::function<void(KitMessages&, KitSettings&)>& adjust, const std::string& port,
    const std::string& displayMode, const std::string& minutes, int16_t commMode) {
  KitMessages messages;
  KitSettings settings{};
  FillProgramKitMessages(messages);
  FillProgramKitSettings(settings);
  messages[30] = "Test Caller";
  messages[31] = "Testville";
  messages[32] = "38400 Baud";
  messages[33] = port;
  messages[34] = displayMode;
  messages[35] = minutes;
  adjust(messages, settings);
  int16_t irq = 0;
  KitStartup(messages, settings, commMode, 2, irq);
  return {commMode, irq};
}

std::string CrLfLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}
