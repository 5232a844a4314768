// The art collection as both emulator benchmarks read it, so the door's emulator and its
// peer are fed the same files in the same order.
//
// Owns: reading every file of a kind from the art folder, sorted by name, and their size.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// kind: "ans", "avt" or "" for both; each kind is its own folder and its own extension.
inline std::vector<std::string> LoadArt(const std::string& kind) {
  std::vector<std::string> files;
  for (const char* folder : {"ans", "avt"}) {
    if (!kind.empty() && kind != folder) continue;
    const std::filesystem::path dir = std::filesystem::path(TOCSINET_ART_DIR) / folder;
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::string extension = path.extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (extension != std::string(".") + folder) continue;
      std::ifstream in(path, std::ios::binary);
      std::stringstream contents;
      contents << in.rdbuf();
      files.push_back(contents.str());
    }
  }
  return files;
}

inline std::size_t TotalBytes(const std::vector<std::string>& files) {
  std::size_t total = 0;
  for (const std::string& file : files) total += file.size();
  return total;
}
