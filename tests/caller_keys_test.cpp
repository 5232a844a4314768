// The caller's keys: an arrow's or function key's escape sequence that has arrived is one
// extended key, a lone ESC stays an ESC, and no byte that is not part of a sequence is lost.
#include <string>
#include <vector>

#include "doorkit/input/caller_keys.h"
#include "doorkit/input/input.h"
#include "tests/support/case_name.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

class CallerKeysTest : public KitTest {
 protected:
  void SetUp() override {
    StartSession("1");
    machine.sent.clear();
  }
  // Every key the bytes now waiting make, each shown as itself or as <scan> for an
  // extended key.
  std::string KeysWaiting() {
    std::string shown;
    for (std::string key = ReadCallerKey(); !key.empty(); key = ReadCallerKey()) {
      if (key.size() == 2 && key[0] == '\0') {
        shown += "<" + std::to_string(static_cast<unsigned char>(key[1])) + ">";
      } else {
        shown += key == "\x1B" ? std::string("<ESC>") : key;
      }
    }
    return shown;
  }
};

struct KeyCase {
  const char* name;
  std::string bytes;
  std::string keys;
};

const std::vector<KeyCase> kKeyCases = {
    {"plain bytes are themselves, NUL and DEL included", std::string("a\0\x7F\r", 4), std::string("a\0\x7F\r", 4)},
    {"arrows in both forms", "\x1B[A\x1B[B\x1B[C\x1B[D\x1BOA\x1BOD", "<72><80><77><75><72><75>"},
    {"home, end and the editing keys", "\x1B[H\x1B[F\x1BOH\x1B[1~\x1B[4~\x1B[2~\x1B[3~\x1B[5~\x1B[6~",
     "<71><79><71><71><79><82><83><73><81>"},
    {"F1 to F10 as xterm, VT220 and the Linux console send them",
     "\x1BOP\x1BOS\x1B[11~\x1B[15~\x1B[17~\x1B[21~\x1B[[A\x1B[[E", "<59><62><59><63><64><68><59><63>"},
    {"modifier parameters keep the key", "\x1B[1;5A\x1B[3;2~\x1B[1;2P", "<72><83><59>"},
    {"a sequence with no PC key is still one key", "x\x1B[?25hy\x1B[200~z\x1BOwq", "x<0>y<0>z<0>q"},
    {"an ESC before another key is a lone ESC and that key follows", "\x1Bx\x1B\r\x1B\x1B[A",
     "<ESC>x<ESC>\r<ESC><72>"},
    {"a byte that cannot belong ends the sequence and is the next key", "\x1B[12\rab\x1BO\x03" "c",
     "<0>\rab<0>\x03" "c"},
    {"a sequence longer than the bound ends there", "\x1B[" + std::string(40, '1') + "~", "<0>" + std::string(10, '1') + "~"},
    {"an ESC at the end of what arrived is a lone ESC", "ab\x1B", "ab<ESC>"},
};

class KeyCaseTest : public CallerKeysTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyCaseTest, MakesTheKeys) {
  const KeyCase& c = GetParam();
  machine.FeedCaller(c.bytes);
  EXPECT_EQ(KeysWaiting(), c.keys);
}

INSTANTIATE_TEST_SUITE_P(Bytes, KeyCaseTest, ::testing::ValuesIn(kKeyCases), CaseName);

// Only what has arrived belongs together: an ESC read before the rest came is a lone ESC,
// and a sequence cut short is dropped as far as it came, its rest typed when it comes.
TEST_F(CallerKeysTest, WhatArrivesLaterIsNotPartOfTheKey) {
  machine.FeedCaller("\x1B");
  EXPECT_EQ(KeysWaiting(), "<ESC>");
  machine.FeedCaller("[A");
  EXPECT_EQ(KeysWaiting(), "[A");
  machine.FeedCaller("\x1B[1");
  EXPECT_EQ(KeysWaiting(), "<0>");
  machine.FeedCaller("5~");
  EXPECT_EQ(KeysWaiting(), "5~");
}

// The kit's key reads give the caller's arrow as the sysop's arrow: NUL and the scan code.
TEST_F(CallerKeysTest, GetKeyGivesASequenceAsOneExtendedKey) {
  machine.FeedCaller("\x1B[Dq");
  EXPECT_EQ(GetKey(), std::string("\0\x4B", 2));
  EXPECT_EQ(GetKey(), "q");
}

}  // namespace
