// Who may see the room in a browser: the token, the sessions, the address and the origin.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "web/web_access.h"

TEST(WebAccessTest, ASecretIsNewEachTimeAndOnlyItselfMatches) {
  std::string a = MakeSecret(), b = MakeSecret();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_TRUE(SameSecret(a, a));
  EXPECT_FALSE(SameSecret(b, a));
  // Dropping the last of the 64 characters catches a comparison that stops at the end of the
  // shorter string; the 65-character case below catches the same mistake the other way round.
  EXPECT_FALSE(SameSecret(a.substr(0, 63), a)) << "a prefix is not the token";
  EXPECT_FALSE(SameSecret(a + "0", a));
  EXPECT_FALSE(SameSecret("", a));
  EXPECT_FALSE(SameSecret("", "")) << "no token lets nobody in";
}

// The caller passes the time in seconds, so the test crosses the whole lifetime without waiting.
TEST(WebAccessTest, SessionsEndAndAreTheirOwnSecrets) {
  WebSessions sessions;
  std::string id = sessions.Open(1000);
  EXPECT_TRUE(sessions.Valid(id, 1000));
  EXPECT_TRUE(sessions.Valid(id, 1000 + WebSessions::kSessionSeconds - 1));
  // The end is exclusive: a session opened at 1000 is still good at 1000 + kSessionSeconds - 1 and
  // refused one second later.
  EXPECT_FALSE(sessions.Valid(id, 1000 + WebSessions::kSessionSeconds));
  EXPECT_FALSE(sessions.Valid("", 1000));
  EXPECT_FALSE(sessions.Valid(id.substr(1), 1000));
  std::string other = sessions.Open(2000);
  sessions.Close(other);
  // Checked at the very second it was opened, so only Close can be the reason for the refusal, not
  // age.
  EXPECT_FALSE(sessions.Valid(other, 2000));
}

TEST(WebAccessTest, TheCookieIsFoundAmongOthers) {
  EXPECT_EQ(CookieValue("a=1; tocsinet_session=abc; b=2", "tocsinet_session"), "abc");
  EXPECT_EQ(CookieValue("tocsinet_session=abc", "tocsinet_session"), "abc");
  // The wanted name sits inside this longer one, so a plain substring search would wrongly give
  // "abc". A cookie that is not found gives an empty string, which Valid refuses as a session id.
  EXPECT_EQ(CookieValue("xtocsinet_session=abc", "tocsinet_session"), "");
  EXPECT_EQ(CookieValue("", "tocsinet_session"), "");
}

TEST(WebAccessTest, AddressesAndWhetherTheyAreLoopback) {
  struct Case {
    const char* text;
    bool good;
    const char* host;
    int port;
    bool loopback;
  } cases[] = {
      {"8437", true, "127.0.0.1", 8437, true},         {"127.0.0.1:0", true, "127.0.0.1", 0, true},
      {"localhost:80", true, "localhost", 80, true},   {"127.1.2.3:9", true, "127.1.2.3", 9, true},
      {"[::1]:8437", true, "::1", 8437, true},         {"0.0.0.0:8437", true, "0.0.0.0", 8437, false},
      {"192.168.1.2:8437", true, "192.168.1.2", 8437, false}, {"[::]:1", true, "::", 1, false},
      {"example.org:1", true, "example.org", 1, false}, {"65536", false, "", 0, false},
      {"", false, "", 0, false},                       {"127.0.0.1:", false, "", 0, false},
      {":8437", false, "", 0, false},                  {"8437x", false, "", 0, false},
      {"[::1]8437", false, "", 0, false},              {"-1", false, "", 0, false},
  };
  for (const Case& c : cases) {
    ListenAddress address;
    std::string problem;
    ASSERT_EQ(ParseListenAddress(c.text, address, problem), c.good) << c.text;
    if (!c.good) {
      EXPECT_FALSE(problem.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
    EXPECT_EQ(IsLoopbackHost(address.host), c.loopback) << c.text;
  }
}

TEST(WebAccessTest, ALoopbackServerAnswersOnlyItsLoopbackNames) {
  for (const char* host : {"127.0.0.1:8437", "localhost:8437", "[::1]:8437", "127.0.0.1", "localhost"}) {
    EXPECT_TRUE(IsLoopbackHostHeader(host)) << host;
  }
  for (const char* host : {"evil.example:8437", "evil.example", "", "[::1", "127.0.0.1.evil.example:8437", "10.0.0.1:8437"}) {
    EXPECT_FALSE(IsLoopbackHostHeader(host)) << host;
  }
}

TEST(WebAccessTest, OnlyThePagesOwnOriginMayOpenTheRoom) {
  EXPECT_TRUE(OriginMatchesHost("http://127.0.0.1:8437", "127.0.0.1:8437", false));
  EXPECT_TRUE(OriginMatchesHost("https://board.example:8437", "board.example:8437", true));
  // Host and port agree; only the scheme differs, since true as the last argument calls for https.
  EXPECT_FALSE(OriginMatchesHost("http://board.example:8437", "board.example:8437", true));
  EXPECT_FALSE(OriginMatchesHost("http://evil.example", "127.0.0.1:8437", false));
  EXPECT_FALSE(OriginMatchesHost("http://127.0.0.1:8437.evil.example", "127.0.0.1:8437", false));
  EXPECT_FALSE(OriginMatchesHost("", "127.0.0.1:8437", false));
  // Browsers send the word null for a page with an opaque origin, such as a sandboxed frame.
  EXPECT_FALSE(OriginMatchesHost("null", "127.0.0.1:8437", false));
  EXPECT_FALSE(OriginMatchesHost("http://", "", false));
}

TEST(WebAccessTest, ATokenFileMustBeTheSysopsOwn) {
  TempFolder folder;
  std::string token, problem;
  folder.Write("token", "  0123456789abcdef0123  \n second line\n");
  std::string path = folder.Path() + "/token";
  // The mode is set outright, so the result does not depend on the umask.
  chmod(path.c_str(), 0600);
  ASSERT_TRUE(ReadTokenFile(path, token, problem)) << problem;
  EXPECT_EQ(token, "0123456789abcdef0123");
  chmod(path.c_str(), 0644);
  EXPECT_FALSE(ReadTokenFile(path, token, problem));
  EXPECT_NE(problem.find("anyone"), std::string::npos) << problem;
  folder.Write("short", "abc\n");
  std::string shortPath = folder.Path() + "/short";
  // Owner-only again, so the refusal comes from the three-character token and not from the mode.
  chmod(shortPath.c_str(), 0600);
  EXPECT_FALSE(ReadTokenFile(shortPath, token, problem));
  EXPECT_FALSE(ReadTokenFile(folder.Path() + "/none", token, problem));
}
