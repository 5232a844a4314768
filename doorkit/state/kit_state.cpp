// Owns: the kit's global state, the program's table contents and the fixed texts.
#include "doorkit/state/kit_state.h"

#include "lowlevel/console/console.h"
#include "platform/machine.h"

namespace tocsinet {

KitState gKit;

namespace {
const std::string kCrLf = "\r\n";
const std::string kFf = "\x0C";
}  // namespace

void FillProgramKitMessages(KitMessages& m) {
  m[1] = kFf + kCrLf + kCrLf + "Sysop Chat Mode Entered...";
  m[2] = std::string(1, static_cast<char>(254)) + " ESC to End Chat Mode" + kCrLf;
  m[3] = kCrLf + "I'm the SysOp, I've come to have a chat..." + kCrLf;
  m[4] = "";
  m[5] = "";
  m[6] = kCrLf + kCrLf + "Sysop Chat Mode Ended." + kCrLf;
  m[7] = kCrLf + kCrLf + "**** Warning - User inactivity timeout in 30 seconds.";
  m[8] = kCrLf + "**** User inactivity timeout, Hanging Up...";
  m[9] = "ERROR: ";
  m[10] = kFf + "Press S to Stop or P to Pause" + kCrLf;
  m[11] = kFf + "Press P to Pause" + kCrLf;
  m[12] = "P";
  m[13] = "S";
  m[14] = " Hanging Up...";
  m[15] = "No Carrier, Communication Lost.";
  m[16] = kCrLf + kCrLf + "Data file not found." + kCrLf;
  m[17] = "  Returning to BBS...";
  m[18] = "Exceeded  ";
  m[19] = kCrLf + kCrLf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + kCrLf + kCrLf;
  m[20] = std::string("More ") + "Y" + "/" + "N" + " ? ";
  m[21] = "Y";
  m[22] = "N";
  m[23] = std::string(12, '\x08');
  // The banner: the sysop's keys on the left; columns 66 to 72 take the terminal-mode
  // label and 74 to 79 the multitasker label.
  std::string banner = " Tocsinet 1.10  Alt: C Chat  J Shell  H Hang up  X Exit  -/= Time";
  banner.resize(80, ' ');
  m[24] = banner;
  m[25] = " Paused   ";
  m[26] = kCrLf + "The Sysop has shelled to DOS...";
  m[27] = "Sysop DOS Shell Function:" + kCrLf + kCrLf + "Type EXIT to return to door";
  m[28] = kCrLf + "The Sysop has Returned from DOS, Thanks for Waiting!";
  m[29] = kCrLf + "**** Warning: Less than 2 minutes remaining this call." + kCrLf;
  m[36] = "Local Mode";
  m[37] = " min. ";
}

void FillProgramKitSettings(KitSettings& s) {
  s[1] = 55;
  s[2] = 15;
  s[3] = 999;
  s[4] = 18;
  s[5] = 72;
  s[6] = 23;
  s[7] = 1;
  s[8] = static_cast<int16_t>(11 + 16 * 1);
  s[9] = 1;
  s[10] = 0;
  s[11] = 5;
  s[12] = 1;
  s[13] = 120;
  s[14] = 1;
  s[15] = 0;
  s[16] = 0;
  s[17] = 1;
  s[18] = 42;
  s[19] = 1;
  s[20] = NetworkProbe() == 1 ? 0 : 1;
}

void BuildControlTexts() {
  gKit.bel = "\x07";
  gKit.crLf = kCrLf;
  gKit.bs = "\x08";
  gKit.bsSpaceBs = "\x08 \x08";
  gKit.ff = kFf;
  gKit.esc = "\x1B";
}

void BuildColourCodes() {
  const std::string esc = "\x1B";
  gKit.ansiReset = esc + "[0m";
  gKit.ansiBold = esc + "[1m";
  // PC colour order: black, blue, green, cyan, red, magenta, brown, white.
  static constexpr char kFg[8][3] = {"30", "34", "32", "36", "31", "35", "33", "37"};
  static constexpr char kBg[8][3] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  for (int i = 0; i < 8; ++i) {
    gKit.fgColourCodes[i] = esc + "[" + kFg[i] + "m";
    gKit.bgColourCodes[i] = esc + "[" + kBg[i] + "m";
  }
}

int16_t NetworkProbe() {
  // A NetWare shell answers its connection number in AL. The kit always gives up its time
  // slice while it waits (on Linux that is what keeps an idle node off the processor), so
  // no answer turns the release off: the probe is made and answers 0.
  Registers regs;
  regs.ax = 0xDC00;
  CurrentMachine().Interrupt(0x21, regs);
  return 0;
}

int32_t ReadKitClock() { return static_cast<int32_t>(BiosTicks() / 18); }

}  // namespace tocsinet
