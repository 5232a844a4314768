// Owns: the tests' temporary folders.
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// Keeps a test's files in a uniquely named folder, reading and writing them in binary so that CR
// LF and other bytes stay unchanged.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

TempFolder::TempFolder() {
  // A writable array, since mkdtemp puts the chosen name in place of the Xs.
  char pattern[] = "/tmp/tocsinet-test-XXXXXX";
  char* made = mkdtemp(pattern);
  if (made == nullptr) ADD_FAILURE() << "no temporary folder";
  path_ = made != nullptr ? made : "/tmp";
}

TempFolder::~TempFolder() {
  // Never the whole of /tmp when no folder could be made.
  if (path_ == "/tmp") return;
  std::error_code ignored;
  // With an error code, a failed removal does not throw out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::string& bytes) const {
  std::string path = path_ + "/" + name;
  // A name such as "a/b.txt" gets its folder "a" first.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path;
}

std::string TempFolder::Read(const std::string& name) const { return ReadWholeFile(path_ + "/" + name); }

bool TempFolder::Exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

// A missing file is no error here, but a folder that still holds files makes remove throw.
void TempFolder::Remove(const std::string& name) const { std::filesystem::remove(path_ + "/" + name); }
