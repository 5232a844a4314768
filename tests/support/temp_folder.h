// A temporary folder for one test, and the fixture of tests that work in one.
//
// Owns: making a fresh folder under /tmp, removing it with everything in it at the end, and
// small helpers to write, read, check and remove files in it by their names. Does not own:
// what the tests put there.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A file's bytes by its host path; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Writes a file (bytes as given, folders on the way made); answers its host path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  // The file's bytes; empty when it cannot be read.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  void Remove(const std::string& name) const;

 private:
  std::string path_;
};

// A test with a temporary folder of its own, gone when the test ends.
class FolderTest : public ::testing::Test {
 protected:
  std::string WriteFile(const std::string& name, const std::string& bytes) { return temporary.Write(name, bytes); }
  std::string ReadFile(const std::string& name) const { return temporary.Read(name); }
  bool FileExists(const std::string& name) const { return temporary.Exists(name); }
  void RemoveFile(const std::string& name) { temporary.Remove(name); }

  TempFolder temporary;
  std::string folder = temporary.Path();
};
