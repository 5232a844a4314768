// The alert program's flow on the test machine: every outcome as the caller, the local
// screen, the speaker and the clock see it.
#include "alert/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "alert/alarms/alarms.h"
#include "alert/alert_state.h"
#include "alert/config/config.h"
#include "doorkit/state/kit_state.h"
#include "tests/support/alert_texts.h"
#include "tests/support/dropfile_fixtures.h"
#include "tests/support/alert_test.h"
#include "tests/support/kit_test.h"

using namespace tocsinet;

namespace {

// Every test starts from a complete installation: a DOOR.SYS as the drop file, RA naming a bbs
// folder that holds DORINFO1.DEF, and a configuration with the internal noise maker. There is no
// ALERT.LST, LAMER.LST or PAGESTAT.RA, so an untouched fixture gives the plain run that prints the
// Returning line and pauses 36 ticks. A test changes what it needs, calls Run, then reads the
// result from machine, gKit and elapsed.
class AlertFlowTest : public AlertKitTest {
 protected:
  AlertFlowTest() {
    // The command tail names the drop file. An empty tail starts a local session instead, which
    // the configuration test below relies on.
    machine.commandTail = "DOOR.SYS";
    WriteFile("DOOR.SYS", DoorSysText("GR"));
    machine.env["RA"] = folder + "/bbs";
    WriteFile("bbs/DORINFO1.DEF", DorinfoText("1", "1"));
    WriteFile("TOCSINET.CFG", ConfigurationText("INTERNAL"));
  }

  // Runs the program to its end; the clock from the start to the end.
  void Run() {
    uint32_t start = machine.ticks;
    // Ends is true when the program ended the door and false when the call merely returned. ASSERT
    // macros need a void function, so the clock goes out through elapsed. A failed assert here
    // leaves Run but not the test, and elapsed then still holds the value of the run before.
    ASSERT_TRUE(Ends([] { RunAlertProgram(); }));
    EXPECT_EQ(machine.endStatus, 0);
    elapsed = machine.ticks - start;
  }

  // What the caller saw after "Processing, Please Wait..." and its empty line.
  std::string AfterProcessing() const { return TextAfterProcessing(CallerText(machine.sent)); }

  // The local screen's text rows, trimmed, joined by newlines.
  std::string Screen() const {
    std::string rows;
    // Rows count from 1, and each gets a newline even when empty. A search text that ends in a
    // newline therefore also checks that nothing follows it on its row.
    for (int row = 1; row <= 25; ++row) rows += machine.RowTextTrimmed(row) + "\n";
    return rows;
  }

  // The first local screen row that reads exactly text, or 0.
  int RowOf(const std::string& text) const {
    // The search goes from the top, so the upper one of two equal rows wins. Since no row has
    // number 0, callers can assert that the result is above 0 before they use it as a position.
    for (int row = 1; row <= 25; ++row) {
      if (machine.RowTextTrimmed(row) == text) return row;
    }
    return 0;
  }

  // Clock ticks of the latest Run. The clock is the test machine's own, so tests compare exact
  // values: 36 ticks for the two-second pause and 182 for the ten-second one.
  uint32_t elapsed = 0;
};

TEST_F(AlertFlowTest, StartsWithTheVersionLinesAndLabels) {
  Run();
  std::string text = CallerText(machine.sent);
  EXPECT_EQ(text.find(kBullet + "Tocsinet Version 1.10\r\n" + kBullet), 0u) << text;
  EXPECT_NE(text.find("\r\n\r\n" + kProcessing), std::string::npos) << text;
  // The mode label fills offsets 65 to 71 of the 80-character status line and the multitasker
  // label offsets 73 to 78. Labels are padded on the left to 7 and 6 characters, so putting them
  // in must not change the line's length.
  EXPECT_EQ(gKit.messages[24].substr(65, 7), " (ANSI)");
  EXPECT_EQ(gKit.messages[24].substr(73, 6), " (DOS)");
  EXPECT_EQ(gKit.messages[24].size(), 80u);
  // The caller as DORINFO1.DEF names them, as the screen shows them and the lists match them.
  EXPECT_EQ(gKit.messages[30], "JOHN SMITH");
  EXPECT_EQ(gKit.messages[33], "1");
  // The bullets in light red for the version lines and light green for the processing
  // line, the text after them in light grey.
  int version = RowOf("\xFE Tocsinet Version 1.10");
  // The second bulleted line comes directly below the version line. Only its bullet and colours
  // are checked, not its wording.
  int notice = version + 1;
  int processing = RowOf("\xFE Processing, Please Wait...");
  ASSERT_GT(version, 0) << Screen();
  // Asking for a row above notice also catches a missing processing line, because RowOf would give
  // 0. Both asserts must come before the cell checks, which need real row numbers.
  ASSERT_GT(processing, notice) << Screen();
  EXPECT_EQ(machine.AttrAt(version, 1), 12);
  EXPECT_EQ(machine.AttrAt(version, 3), 7);
  EXPECT_EQ(machine.AttrAt(notice, 1), 12);
  EXPECT_EQ(machine.CharAt(notice, 1), 254);
  EXPECT_EQ(machine.AttrAt(processing, 1), 10);
  EXPECT_EQ(machine.AttrAt(processing, 3), 7);
  EXPECT_EQ(machine.RowTextTrimmed(processing - 1), "");
}

// One row of the outcome table. A list that is missing and a list that is empty are different
// inputs, hence the optional strings: nullopt writes no file and "" writes one of zero bytes.
struct OutcomeCase {
  const char* name;
  std::optional<std::string> alertList;  // nullopt: missing
  std::optional<std::string> pageStat;
  std::string noiseMaker;
  std::optional<std::string> lamerList;
  // Compared for equality, so text the caller should not have seen fails the case as much as text
  // that is absent.
  std::string after;      // what the caller sees after the processing line
  int noiseTones;         // tones of 200 to 399 Hz that are not the blacklist's
  bool blacklist;         // the 45 blacklist tones
  // Ticks beyond those the tones take. Each tone lasts one tick, so the last row of the table
  // expects 30 + 45 + 36 = 111 ticks in all.
  uint32_t pauseTicks;    // the pause before the end
  // True when exactly one command must run, and it must equal noiseMaker. Some rows name BEEP.EXE
  // and still expect false, because the run ends or turns elsewhere before the noise maker's turn.
  bool external;
};

// The table follows the order of decisions: alert list, page status, kind of noise maker,
// blacklist. Two rows put the caller on LAMER.LST and still expect no blacklist tones, because a
// run ends after the page-off pause or after an external noise maker. An alerted caller gets as
// far as the blacklist only by way of the internal noise.
TEST_F(AlertFlowTest, EveryOutcome) {
  const std::string match = "mary jones, \"john smith\"\r\n";
  // The entry "smith" is there to show that part of a name is not enough: JOHN SMITH has to match
  // a whole entry. The matching entries are in lower case, so case does not count.
  const std::string noMatch = "mary jones\r\nsmith\r\n";
  // Paging is off for "1" and "2" alone on the line. "0", "3", a missing file and "1 " with a
  // trailing blank leave it on. A blacklist that is missing or empty ends with the Returning line
  // and 36 ticks, while one that was read without a match ends at once and prints nothing more.
  const OutcomeCase cases[] = {
      {"not alerted, no blacklist", std::nullopt, std::nullopt, "INTERNAL", std::nullopt, kReturning, 0, false, 36, false},
      {"empty alert list, empty blacklist", "", "1", "BEEP.EXE", "", kReturning, 0, false, 36, false},
      {"no alert match, blacklist no match", noMatch, "2", "INTERNAL", noMatch, "", 0, false, 0, false},
      {"no alert match, blacklisted", std::nullopt, std::nullopt, "BEEP.EXE", "JOHN SMITH\r\n",
       kAlerting + kWarning + kReturning, 0, true, 36, false},
      {"alerted, page off", match, "1\r\n", "INTERNAL", "john smith\r\n", kCallerLines + kAlerting + "\r\n", 0, false, 182, false},
      {"alerted, page off (2), external", "ALL", "2\r\n", "BEEP.EXE", std::nullopt, kCallerLines + kAlerting + "\r\n", 0, false, 182, false},
      {"alerted, external noise", match, "0\r\n", "C:\\NOISE\\BEEP.EXE", "john smith\r\n", "", 0, false, 0, true},
      {"alerted, internal, no blacklist", match, "1 \r\n", "INTERNAL", std::nullopt,
       kCallerLines + kAlerting + "\r\n" + kReturning, 30, false, 36, false},
      {"alerted, internal, blacklist no match", "all", std::nullopt, "INTERNAL", noMatch,
       kCallerLines + kAlerting + "\r\n", 30, false, 0, false},
      {"alerted, internal, blacklisted", match, "3", "INTERNAL", "All",
       kCallerLines + kAlerting + "\r\n" + "\r\n" + kWarning + kReturning, 30, true, 36, false},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one machine, so everything a run leaves behind is cleared first. With the old
    // screen cells, for instance, the screen searches further down could find a line from the row
    // before.
    machine.sent.clear();
    machine.tones.clear();
    machine.commands.clear();
    machine.endStatus.reset();
    machine.ClearScreenCells();
    // The program keeps its state in globals, which a real start would find fresh. They are put
    // back by hand because all these runs share one process.
    gAlert = AlertState{};
    gNoise = NoiseState{};
    gKit = KitState{};
    // The files of the row before must go, since a nullopt writes nothing and has to mean missing.
    // Removing a file that is not there is no error.
    std::filesystem::remove(folder + "/ALERT.LST");
    std::filesystem::remove(folder + "/LAMER.LST");
    std::filesystem::remove(folder + "/bbs/PAGESTAT.RA");
    if (c.alertList) WriteFile("ALERT.LST", *c.alertList);
    if (c.lamerList) WriteFile("LAMER.LST", *c.lamerList);
    if (c.pageStat) WriteFile("bbs/PAGESTAT.RA", *c.pageStat);
    WriteFile("TOCSINET.CFG", ConfigurationText(c.noiseMaker));

    Run();
    EXPECT_EQ(AfterProcessing(), c.after);
    // The count is asserted before commands[0] is read, and it also shows that rows without an
    // external noise maker started no command.
    ASSERT_EQ(machine.commands.size(), c.external ? 1u : 0u);
    if (c.external) {
      EXPECT_EQ(machine.commands[0], c.noiseMaker);
    }
    std::size_t blacklistTones = c.blacklist ? 45 : 0;
    ASSERT_EQ(machine.tones.size(), static_cast<std::size_t>(c.noiseTones) + blacklistTones);
    // The blacklist's 220, 260 and 300 Hz lie inside the 200 to 399 range of the internal noise,
    // so pitch cannot tell the two apart. Position does: the noise comes first and the blacklist's
    // 45 tones after it.
    for (int i = 0; i < c.noiseTones; ++i) {
      EXPECT_GE(machine.tones[i].hertz, 200);
      EXPECT_LE(machine.tones[i].hertz, 399);
    }
    if (c.blacklist) {
      EXPECT_EQ(machine.tones[c.noiseTones], (Tone{220, 1}));
      EXPECT_EQ(machine.tones.back(), (Tone{300, 1}));
    }
    // The clock must account for every tick. An alerted caller with internal noise and no
    // blacklist takes 30 + 36 = 66 ticks, and a blacklisted one without an alert 45 + 36 = 81.
    EXPECT_EQ(elapsed, machine.tones.size() + c.pauseTicks);
    // Empty lists are deleted when they are tested; lists that are not read are left.
    if (c.alertList && c.alertList->empty()) {
      EXPECT_FALSE(FileExists("ALERT.LST"));
    }
    if (c.lamerList && c.lamerList->empty()) {
      EXPECT_FALSE(FileExists("LAMER.LST"));
    }
    // The local screen shows the same lines.
    std::string screen = Screen();
    if (c.after.find("Returning") != std::string::npos) {
      EXPECT_NE(screen.find("\xFE Returning To The BBS.. Please Wait!\n"), std::string::npos) << screen;
    }
    if (c.after.find("Name Of User") != std::string::npos) {
      EXPECT_NE(screen.find("Name Of User On-Line.......: JOHN SMITH\n"), std::string::npos) << screen;
    }
    if (c.blacklist) {
      EXPECT_NE(screen.find("** Blacklisted User On-Line! **\n"), std::string::npos) << screen;
    }
  }
}

TEST_F(AlertFlowTest, BlacklistWarningIsInLightRed) {
  WriteFile("LAMER.LST", "john smith\r\n");
  Run();
  int warning = RowOf("** Blacklisted User On-Line! **");
  ASSERT_GT(warning, 0) << Screen();
  EXPECT_EQ(machine.AttrAt(warning, 1), 12);
  EXPECT_EQ(machine.RowTextTrimmed(warning + 2), "Name: JOHN SMITH");
  EXPECT_EQ(machine.AttrAt(warning + 2, 1), 7);
  // "Name: " is six characters, so column 7 holds the first letter of the caller's name. The label
  // stays light grey and only the name is red.
  EXPECT_EQ(machine.AttrAt(warning + 2, 7), 12);
  EXPECT_EQ(machine.RowTextTrimmed(warning + 4), "\xFE Returning To The BBS.. Please Wait!");
  EXPECT_EQ(machine.AttrAt(warning + 4, 1), 10);
}

TEST_F(AlertFlowTest, MissingRaEndsAfterTwoSecondsOrAtALocalKey) {
  // An RA that is empty and one that is not set at all must end alike. The null pointer stands for
  // the second and comes last, which leaves RA unset for the run with the key below.
  for (const char* value : std::vector<const char*>{"", nullptr}) {
    machine.sent.clear();
    if (value != nullptr) machine.env["RA"] = value; else machine.env.erase("RA");
    Run();
    EXPECT_EQ(AfterProcessing(), "Environment Variable 'RA' Not Set!\r\n");
    EXPECT_EQ(elapsed, 36u);
  }
  machine.sent.clear();
  // The key is set for a moment on the clock because Run does not come back until the program has
  // ended. Pressed at tick 5, it must end the pause by tick 6 instead of 36, and it must be taken
  // from the queue so that nothing after the door receives it.
  machine.At(machine.ticks + 5, [&] { machine.QueueText("q"); });
  Run();
  EXPECT_EQ(AfterProcessing(), "Environment Variable 'RA' Not Set!\r\n");
  EXPECT_LE(elapsed, 6u);
  EXPECT_TRUE(machine.keys.empty());
}

TEST_F(AlertFlowTest, CallerKeysDoNotCutAPauseShort) {
  WriteFile("bbs/PAGESTAT.RA", "1\r\n");
  WriteFile("ALERT.LST", "all\r\n");
  // The keys arrive at tick 20, well inside the ten-second pause, and the full 182 ticks must
  // still pass. Only the sysop's keys end a pause.
  machine.At(machine.ticks + 20, [&] { machine.FeedCaller("xyz"); });
  Run();
  EXPECT_EQ(elapsed, 182u);
}

TEST_F(AlertFlowTest, MissingOrEmptyDorinfo) {
  for (bool empty : {false, true}) {
    machine.sent.clear();
    std::filesystem::remove(folder + "/bbs/DORINFO1.DEF");
    if (empty) WriteFile("bbs/DORINFO1.DEF", "");
    Run();
    EXPECT_EQ(AfterProcessing(), "DORINFO1.DEF Not Found! Check Configuration!\r\n");
    EXPECT_EQ(elapsed, 36u);
    // This matters in the second pass, where an empty DORINFO1.DEF counts as missing and is
    // deleted, as empty lists are.
    EXPECT_FALSE(FileExists("bbs/DORINFO1.DEF"));
  }
  // A BBS folder that does not exist is the same case.
  machine.sent.clear();
  machine.env["RA"] = folder + "/nosuch";
  Run();
  EXPECT_EQ(AfterProcessing(), "DORINFO1.DEF Not Found! Check Configuration!\r\n");
}

TEST_F(AlertFlowTest, ShortFilesEndWithAMessageAndChangeNothing) {
  struct Case {
    const char* name;
    std::string configuration, dorinfo, message;
  } cases[] = {
      {"one-line configuration", "Tocsinet Version 1.10 Configuration File\r\n", DorinfoText("1", "1"),
       "TOCSINET.CFG Is Too Short!\r\n"},
      {"two-line configuration", "Tocsinet Version 1.10 Configuration File\r\n\r\n", DorinfoText("1", "1"),
       "TOCSINET.CFG Is Too Short!\r\n"},
      {"short DORINFO1.DEF", ConfigurationText("INTERNAL"), CrLfLines({"1", "2", "3", "4", "5", "6", "john", "smith", "x", "1"}),
       "/bbs/DORINFO1.DEF Is Too Short!\r\n"},
  };
  // With everyone on the alert list, a run that went on past the short file would sound tones, so
  // the check for no tones shows that it stopped.
  WriteFile("ALERT.LST", "all\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.sent.clear();
    machine.tones.clear();
    WriteFile("TOCSINET.CFG", c.configuration);
    WriteFile("bbs/DORINFO1.DEF", c.dorinfo);
    Run();
    std::string after = AfterProcessing();
    // Only the end is compared because the DORINFO1.DEF message has the test's own folder in front
    // of the path. The next check makes sure that the message is the only line.
    EXPECT_TRUE(after.ends_with(c.message)) << after;
    EXPECT_EQ(after.find('\n'), after.size() - 1) << after;  // one line
    EXPECT_EQ(elapsed, 36u);
    EXPECT_TRUE(machine.tones.empty());
    EXPECT_EQ(ReadFile("TOCSINET.CFG"), c.configuration);
    EXPECT_EQ(ReadFile("bbs/DORINFO1.DEF"), c.dorinfo);
    EXPECT_EQ(ReadFile("ALERT.LST"), "all\r\n");
  }
  // Too short with RA unset: the RA line comes first, as the file's first two lines are read.
  machine.sent.clear();
  machine.env.erase("RA");
  WriteFile("TOCSINET.CFG", "line 1\r\n\r\n");
  Run();
  EXPECT_EQ(AfterProcessing(), "Environment Variable 'RA' Not Set!\r\n");
}

TEST_F(AlertFlowTest, FilesThatCannotBeReadEndWithAMessage) {
  // Mode 0 does not keep root from reading a file, so under root the runs would simply succeed.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  struct Case {
    std::string file, message;
  } cases[] = {
      {"TOCSINET.CFG", "Cannot Read TOCSINET.CFG!\r\n"},
      {"bbs/DORINFO1.DEF", "Cannot Read " + folder + "/bbs\\DORINFO1.DEF!\r\n"},
      {"ALERT.LST", "Cannot Read ALERT.LST!\r\n"},
      {"bbs/PAGESTAT.RA", "Cannot Read " + folder + "/bbs/PAGESTAT.RA!\r\n"},
      {"LAMER.LST", "Cannot Read LAMER.LST!\r\n"},
  };
  // These contents let a run get to each of the files in turn: "all" leads on to PAGESTAT.RA, "0"
  // keeps paging on, and the internal noise leads on to LAMER.LST. In that last case the 30 tones
  // have already sounded, so the clock shows 30 + 36 = 66 ticks.
  WriteFile("ALERT.LST", "all\r\n");
  WriteFile("bbs/PAGESTAT.RA", "0\r\n");
  WriteFile("LAMER.LST", "nobody\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    machine.sent.clear();
    machine.tones.clear();
    std::string path = folder + "/" + c.file;
    chmod(path.c_str(), 0);
    Run();
    // Restored before the checks, since the next case needs this file readable again to get as far
    // as its own.
    chmod(path.c_str(), 0644);
    std::string after = AfterProcessing();
    // The lines the run had already written come first; the message is the last line.
    EXPECT_TRUE(after.ends_with(c.message)) << after;
    EXPECT_EQ(elapsed, machine.tones.size() + 36);
    EXPECT_TRUE(FileExists(c.file));
  }
}

TEST_F(AlertFlowTest, ConfigurationLineThreeIsTheNoiseMakerExactly) {
  WriteFile("ALERT.LST", "all\r\n");
  // Only the exact text INTERNAL selects the internal noise maker. Lower case, a leading blank and
  // even an empty line are handed on unchanged as a command. The configuration program turns
  // "internal" into INTERNAL when it saves, so such lines come from editing by hand.
  for (const char* noise : {"internal", " INTERNAL", ""}) {
    machine.commands.clear();
    machine.tones.clear();
    WriteFile("TOCSINET.CFG", ConfigurationText(noise));
    Run();
    ASSERT_EQ(machine.commands.size(), 1u) << noise;
    EXPECT_EQ(machine.commands[0], noise);
    EXPECT_TRUE(machine.tones.empty());
  }
  // Lines 1 and 2 are read and ignored whatever they hold.
  machine.commands.clear();
  // Line three has no line end here and must still be read whole.
  WriteFile("TOCSINET.CFG", "anything\r\nat all\r\nINTERNAL");
  Run();
  EXPECT_TRUE(machine.commands.empty());
  EXPECT_EQ(machine.tones.size(), 30u);
}

TEST_F(AlertFlowTest, ExternalNoiseMakerFailures) {
  WriteFile("ALERT.LST", "all\r\n");
  WriteFile("TOCSINET.CFG", ConfigurationText("BEEP.EXE"));
  machine.onCommand = [](const std::string&) { return -1; };
  Run();
  EXPECT_EQ(AfterProcessing(), "Cannot Start The Command Interpreter For: BEEP.EXE\r\n");
  EXPECT_EQ(elapsed, 36u);

  machine.sent.clear();
  machine.commands.clear();
  // 125 characters is one over the limit. The empty command list shows that the length is checked
  // before the start is tried, not reported after a failed one.
  WriteFile("TOCSINET.CFG", ConfigurationText(std::string(125, 'B')));
  Run();
  EXPECT_EQ(AfterProcessing(), "Noise Maker Command In TOCSINET.CFG Is Over 124 Characters!\r\n");
  EXPECT_TRUE(machine.commands.empty());
}

TEST_F(AlertFlowTest, LocalModeWithoutConfigurationStartsTheConfigurationProgram) {
  machine.commandTail = "";
  std::filesystem::remove(folder + "/TOCSINET.CFG");
  // The queued Enter is the whole answer, and an empty answer is stored as INTERNAL.
  machine.QueueText("\r");
  Run();
  EXPECT_EQ(gKit.messages[24].substr(65, 7), "  (AVT)");  // local mode's graphics is "2"
  EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationText("INTERNAL"));
  EXPECT_TRUE(machine.sent.empty());  // no line in a local session
  EXPECT_EQ(machine.logLines, (std::vector<std::string>{
                                  "start: caller Unknown, level 32768, location Nowhere, drop file none (local)",
                                  "outcome: configuration written: TOCSINET.CFG, noise maker INTERNAL",
                                  "end: back to the BBS, 0 minutes used",
                              }));
}

TEST_F(AlertFlowTest, EmptyConfigurationIsDeletedAndAskedForAgain) {
  WriteFile("TOCSINET.CFG", "");
  // The caller is remote here, but the answer still comes from the local keys. The run ends once
  // the file is written and sounds no alert, so the new noise maker first counts at the next
  // start.
  machine.QueueText("beep\r");
  Run();
  EXPECT_EQ(ReadFile("TOCSINET.CFG"), ConfigurationText("beep"));
  EXPECT_TRUE(machine.tones.empty());
}

TEST_F(AlertFlowTest, TerminalModeLabels) {
  machine.env.erase("RA");  // end soon after the start
  struct Case {
    std::string graphics, label;
  } cases[] = {
      {"0", "(ASCII)"}, {"1", " (ANSI)"}, {"2", "  (AVT)"}, {"9", "  (AVT)"}, {"2x", "  (AVT)"},
      {"\x80", "  (AVT)"}, {"", ""}, {"10", ""}, {" 2", ""}, {"01", ""},
  };
  // Here DORINFO1.DEF in the door's own folder is the drop file, apart from the one in the bbs
  // folder that RA points to.
  machine.commandTail = "DORINFO1.DEF";
  for (const Case& c : cases) {
    WriteFile("DORINFO1.DEF", DorinfoText(c.graphics, "1"));
    Run();
    KitMessages fresh;
    FillProgramKitMessages(fresh);
    // An empty label means that the graphics value must leave the status line's own text alone, so
    // that text is taken from freshly filled messages. "0" and "1" count only when they match
    // exactly. The values labelled AVT are those that sort at or after "2" byte by byte, which
    // takes in "2x" and "\x80" but not "10", " 2" or "01".
    std::string expected = c.label.empty() ? fresh[24].substr(65, 7) : c.label;
    EXPECT_EQ(gKit.messages[24].substr(65, 7), expected) << "[" << c.graphics << "]";
    EXPECT_EQ(gKit.messages[24].substr(73, 6), " (DOS)");
    EXPECT_EQ(gKit.messages[24].size(), 80u);
  }
}

TEST_F(AlertFlowTest, MultitaskerLabels) {
  machine.env.erase("RA");
  struct Case {
    std::function<void(ProbeAnswers&)> set;
    std::string label;
  } cases[] = {
      {[](ProbeAnswers&) {}, " (DOS)"},
      {[](ProbeAnswers& p) { p.windows = true; }, " (WIN)"},
      {[](ProbeAnswers& p) { p.desqviewVersion = 0x0200; }, "  (DV)"},
      {[](ProbeAnswers& p) { p.doubleDos = true; }, "(DDOS)"},
      {[](ProbeAnswers& p) { p.pcMos = true; }, " (PCM)"},
      {[](ProbeAnswers& p) { p.dosMajor = 20; }, "(OS/2)"},
      {[](ProbeAnswers& p) { p.dosMajor = 10; }, "(OS/2)"},
  };
  for (const Case& c : cases) {
    // Starting from default answers keeps one case's multitasker out of the next, so each label
    // comes from a single changed answer.
    machine.probes = ProbeAnswers{};
    c.set(machine.probes);
    Run();
    EXPECT_EQ(gKit.messages[24].substr(73, 6), c.label);
    EXPECT_EQ(gKit.messages[24].substr(65, 7), " (ANSI)");
  }
}

}  // namespace

// The log: one start line, the outcome lines, the end with its reason; the problems as
// the caller saw them with what the sysop can change.
TEST_F(AlertFlowTest, TheLogNamesTheStartTheOutcomeAndTheEnd) {
  struct Case {
    const char* name;
    std::optional<std::string> alertList, lamerList, pageStat;
    std::vector<std::string> outcome;
  } cases[] = {
      {"neither", std::nullopt, "mary jones\r\n", std::nullopt,
       {"outcome: neither list: not in ALERT.LST or LAMER.LST, no alert"}},
      {"alerted", "all", std::nullopt, std::nullopt,
       {"outcome: alert list: JOHN SMITH is in ALERT.LST, internal noise maker"}},
      {"paging off", "all", std::nullopt, "1\r\n",
       {"outcome: alert list: JOHN SMITH is in ALERT.LST, paging off (PAGESTAT.RA), no sound"}},
      {"blacklisted", std::nullopt, "john smith\r\n", std::nullopt,
       {"outcome: blacklist: JOHN SMITH is in LAMER.LST, blacklist tones"}},
      {"alerted and blacklisted", "all", "john smith\r\n", std::nullopt,
       {"outcome: alert list: JOHN SMITH is in ALERT.LST, internal noise maker",
        "outcome: blacklist: JOHN SMITH is in LAMER.LST, blacklist tones"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.logLines.clear();
    gAlert = AlertState{};
    gNoise = NoiseState{};
    gKit = KitState{};
    for (const char* name : {"ALERT.LST", "LAMER.LST", "bbs/PAGESTAT.RA"}) std::filesystem::remove(folder + "/" + name);
    if (c.alertList) WriteFile("ALERT.LST", *c.alertList);
    if (c.lamerList) WriteFile("LAMER.LST", *c.lamerList);
    if (c.pageStat) WriteFile("bbs/PAGESTAT.RA", *c.pageStat);
    Run();
    // The start line is built from the drop file, which calls the caller Test Caller and gives no
    // location. The caller line follows once DORINFO1.DEF has supplied the name the lists are
    // matched against, with the drop file's name kept beside it.
    std::vector<std::string> expected = {
        "start: caller Test Caller, level 100, location (not given), drop file DOOR.SYS DOOR.SYS",
        "caller: JOHN SMITH (drop file name Test Caller), level 100, location Springfield"};
    expected.insert(expected.end(), c.outcome.begin(), c.outcome.end());
    expected.push_back("end: back to the BBS, 0 minutes used");
    // Whole logs are compared, so an extra line or a changed order fails too. A caller on both
    // lists gets two outcome lines, the alert's first.
    EXPECT_EQ(machine.logLines, expected);
  }
}

TEST_F(AlertFlowTest, TheLogHasEveryProblemTheDoorShows) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string problem;
  } cases[] = {
      {"RA not set", [this] { machine.env.erase("RA"); },
       "problem: Environment Variable 'RA' Not Set! (set RA to the BBS folder that holds DORINFO1.DEF)"},
      {"DORINFO1.DEF missing", [this] { RemoveFile("bbs/DORINFO1.DEF"); },
       "problem: DORINFO1.DEF Not Found! Check Configuration! (looked for " + folder + "/bbs/DORINFO1.DEF; RA=" +
           folder + "/bbs)"},
      {"noise maker would not start", [this] {
         WriteFile("ALERT.LST", "all\r\n");
         // The arguments are there for the check on every log line at the end: the problem may
         // name the program but not what follows it.
         WriteFile("TOCSINET.CFG", ConfigurationText("/no/such/noise --key secret"));
         machine.onCommand = [](const std::string&) { return -1; };
       },
       "problem: Cannot Start The Command Interpreter For: /no/such/noise"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine.logLines.clear();
    // Puts back what the case before took away, RA or DORINFO1.DEF, so that arrange breaks just
    // one thing.
    machine.env["RA"] = folder + "/bbs";
    WriteFile("bbs/DORINFO1.DEF", DorinfoText("1", "1"));
    gAlert = AlertState{};
    gKit = KitState{};
    c.arrange();
    Run();
    ASSERT_GE(machine.logLines.size(), 3u);
    // The end line is always written last, so the problem is the line before it. The assert above
    // makes sure there is a start line as well.
    EXPECT_EQ(machine.logLines[machine.logLines.size() - 2], c.problem);
    EXPECT_EQ(machine.logLines.back(), "end: back to the BBS, 0 minutes used");
    // A noise maker's arguments (a notifier's key, say) stay out of the log.
    for (const std::string& line : machine.logLines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

// The caller as the board's own DORINFO1.DEF names them is the one the status line, the log
// and the room name too, from the session's start where the drop file gives the same handle
// (WWIV with aliases: the real name on DOOR.SYS line 10, the handle on 36 and in DORINFO1.DEF),
// with the drop file's other name beside it in the log.
TEST_F(AlertFlowTest, TheCallerIsNamedAsTheScreenAndTheListsNameThem) {
  const std::string fixtures = std::string(TOCSINET_SOURCE_DIR) + "/tests/fixtures/dropfiles/";
  // The fixture files replace the two that the constructor wrote, so this run has no JOHN SMITH in
  // it.
  WriteFile("DOOR.SYS", ReadWholeFile(fixtures + "wwiv/DOOR.SYS"));
  WriteFile("bbs/DORINFO1.DEF", ReadWholeFile(fixtures + "wwiv/DORINFO1.DEF"));
  WriteFile("ALERT.LST", "mrbill\r\n");
  Run();
  EXPECT_NE(CallerText(machine.sent).find("Name Of User On-Line.......: MRBILL\r\n"
                                          "User's Security Level......: 30\r\n"
                                          "User's Location............: Tulsa, OK\r\n"),
            std::string::npos);
  ASSERT_GE(machine.logLines.size(), 2u);
  EXPECT_EQ(machine.logLines[0], "start: caller MRBILL (drop file name Bill Morris), level 30, location Tulsa, OK, "
                                 "drop file DOOR.SYS DOOR.SYS");
  EXPECT_EQ(machine.logLines[1], "caller: MRBILL (drop file name Bill Morris), level 30, location Tulsa, OK");
  // Both summaries must already carry the handle. A first one with Bill Morris would mean that the
  // session had started under the drop file's name.
  ASSERT_EQ(machine.sessionSummaries.size(), 2u);
  for (const SessionSummary& summary : machine.sessionSummaries) {
    EXPECT_EQ(summary.callerName, "MRBILL");
    EXPECT_EQ(summary.securityLevel, "30");
    EXPECT_EQ(summary.location, "Tulsa, OK");
  }
  EXPECT_EQ(gKit.messages[30], "MRBILL");
}

// ENiGMA 1/2's DORINFO as the drop file: the caller gets ANSI, not the AVATAR its "2" would
// mean, and the log and the sysop's messages say which setting of the board to change.
TEST_F(AlertFlowTest, EnigmaDorinfoTellsTheSysopWhatToChange) {
  const std::string fixtures = std::string(TOCSINET_SOURCE_DIR) + "/tests/fixtures/dropfiles/";
  machine.commandTail = "DORINFO1.DEF";
  WriteFile("DORINFO1.DEF", ReadWholeFile(fixtures + "enigma/DORINFO1.DEF"));
  Run();
  // The mode is checked in the kit's state as well as in the label, so that the line cannot say
  // ANSI while the caller is sent something else.
  EXPECT_EQ(gKit.displayMode, kDisplayAnsi);
  EXPECT_EQ(gKit.messages[24].substr(65, 7), " (ANSI)");
  const std::string advice = "set dropFileType: DOOR (or DOOR32) in this door's menu entry";
  ASSERT_GE(machine.logLines.size(), 2u);
  // rfind with position 0 can match only at the very start, which makes this a test of the line's
  // beginning. The rest of the line is left open.
  EXPECT_EQ(machine.logLines[0].rfind("start: caller Nightowl, level 30, location Rio de Janeiro, ", 0), 0u)
      << machine.logLines[0];
  EXPECT_EQ(machine.logLines[1].rfind("problem: the drop file is ENiGMA 1/2's DORINFO", 0), 0u) << machine.logLines[1];
  EXPECT_NE(machine.logLines[1].find(advice), std::string::npos);
  // One report and no more, so the sysop is told once per run, with the same advice that the log
  // holds.
  ASSERT_EQ(machine.sysopReports.size(), 1u);
  EXPECT_NE(machine.sysopReports[0].find(advice), std::string::npos);
}
