// The local screen emulator on real art: every piece of the collection that is at hand draws
// exactly the screens that the reference records, and the pattern repeats that real art holds
// are drawn whole, far inside the allowance of a repeat.
//
// The reference (tests/golden/art_screens.tsv) holds one line per piece: a sum of its final
// screen and a sum over the screens after every chunk of a few bytes, as an earlier build drew
// them. The pieces the tests keep are always at hand; the whole collection is when it is beside
// the checkout (or named by TOCSINET_ART_COLLECTION). Set TOCSINET_UPDATE_GOLDEN=1 to write the
// lines of the pieces at hand afresh, after a deliberate change of what the emulator draws.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/emulator/emulator.h"
#include "doorkit/emulator/pattern.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/art_screens.h"
#include "tests/support/kit_test.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

namespace fs = std::filesystem;

const std::string kReference = std::string(TOCSINET_SOURCE_DIR) + "/tests/golden/art_screens.tsv";

std::string CollectionFolder() {
  const char* named = std::getenv("TOCSINET_ART_COLLECTION");
  return named != nullptr && *named != '\0' ? named : TOCSINET_ART_COLLECTION;
}

// The piece from the whole collection when it is there, else from the pieces the tests keep;
// empty when neither has it.
std::string FindPiece(const std::string& name) {
  for (const std::string& folder : {CollectionFolder(), std::string(TOCSINET_ART_DIR)}) {
    const fs::path path = fs::path(folder) / name;
    std::error_code error;
    if (fs::is_regular_file(path, error)) return path.string();
  }
  return "";
}

std::vector<std::string> ReferenceLines() {
  std::ifstream in(kReference);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string NameOf(const std::string& line) { return line.substr(0, line.find('\t')); }

// Every piece the tests keep, as "ans/NAME" and "avt/NAME".
std::vector<std::string> KeptPieces() {
  std::vector<std::string> names;
  for (const char* kind : {"ans", "avt"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(TOCSINET_ART_DIR) / kind)) {
      names.push_back(std::string(kind) + "/" + entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

class EmulatorArtTest : public KitTest {};

TEST_F(EmulatorArtTest, EveryPieceDrawsTheScreensOfTheReference) {
  const std::vector<std::string> lines = ReferenceLines();
  ASSERT_FALSE(lines.empty()) << kReference;
  const bool update = std::getenv("TOCSINET_UPDATE_GOLDEN") != nullptr;
  std::vector<std::string> names;
  std::string rewritten;
  int drawn = 0;
  for (const std::string& line : lines) {
    const std::string name = NameOf(line);
    names.push_back(name);
    const std::string path = FindPiece(name);
    if (path.empty()) {
      rewritten += line + "\n";
      continue;
    }
    const std::string art = ReadWholeFile(path);
    const ArtSums sums = SumArt(machine, art);
    const std::string now = ArtSumsLine(name, sums);
    rewritten += now + "\n";
    ++drawn;
    if (update) continue;
    // Whole and in chunks, through the kit's LocalWrite.
    EXPECT_EQ(now, line) << name << " draws other screens than the reference";
    // One byte at a time, as the kit once fed its emulator.
    StartArtScreen(machine);
    for (char code : art) EmulateChar(static_cast<uint8_t>(code));
    EXPECT_EQ(SumScreen(kArtSumStart, machine), sums.whole) << name << ", byte by byte";
  }
  if (update) std::ofstream(kReference, std::ios::binary) << rewritten;
  // Every piece the tests keep has its line, so these are drawn wherever the tests run.
  for (const std::string& kept : KeptPieces()) {
    EXPECT_NE(std::find(names.begin(), names.end(), kept), names.end())
        << kept << " has no line in " << kReference;
  }
  std::printf("%d of the %zu pieces of the reference drawn\n", drawn, lines.size());
}

// A piece of ANSI art whose code page 437 characters read as ^V ^Y holds pattern repeats that
// draw tens of thousands of characters; each of them, and every other repeat of the art, must
// be drawn whole, and with room to spare, so the allowance is at least twice the largest.
TEST_F(EmulatorArtTest, TheRepeatsOfRealArtAreDrawnWhole) {
  int32_t most = 0;
  std::string mostIn;
  for (const std::string& line : ReferenceLines()) {
    const std::string path = FindPiece(NameOf(line));
    if (path.empty()) continue;
    StartArtScreen(machine);
    for (char code : ReadWholeFile(path)) {
      EmulateChar(static_cast<uint8_t>(code));
      if (gKit.emulator.repeatDrawn > most) {
        most = gKit.emulator.repeatDrawn;
        mostIn = NameOf(line);
      }
    }
  }
  std::printf("the largest repeat of the art drew %d characters (%s)\n", most, mostIn.c_str());
  EXPECT_GT(most, 4000) << "the kept art should hold a repeat larger than one screen";
  EXPECT_LE(static_cast<int64_t>(most) * 2, kMaxRepeatDraw);
}

}  // namespace
