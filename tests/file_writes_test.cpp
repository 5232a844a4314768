// Whatever stands where the door writes a file, the door writes only its own: a link planted
// in the door's folder (by anyone who can write there, while the configuration question
// waits, say) never makes it replace or append to another user's file, a FIFO or a device,
// and a refused write changes nothing. A sysop's own link to the door's own file is written
// through.
//
// Ownership is tested as root too: the "other user" is uid 65534, given to a file or a link
// with chown, which only root may do (so those cases skip for anyone else).
#include "platform/file_writes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

using namespace tocsinet;

namespace {

constexpr uid_t kOtherUser = 65534;

// What a planted thing leaves to compare after a refused write.
std::string Describe(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  std::string kind = S_ISLNK(st.st_mode) ? "link" : S_ISFIFO(st.st_mode) ? "fifo" : S_ISDIR(st.st_mode) ? "folder" : "file";
  std::string text = kind + " uid " + std::to_string(st.st_uid) + " mode " + std::to_string(st.st_mode & 07777);
  if (S_ISREG(st.st_mode)) text += " [" + ReadWholeFile(path) + "]";
  if (S_ISLNK(st.st_mode)) text += " -> " + std::filesystem::read_symlink(path).string();
  return text;
}

struct Planted {
  const char* name;
  bool needsRoot;
  // Makes the thing at folder/TOCSINET.CFG (and what it points at); answers the paths whose
  // state must not change.
  std::function<std::vector<std::string>(const std::string& folder)> plant;
  // The file written, in the test's folder.
  const char* written = "/TOCSINET.CFG";
};

void PrintTo(const Planted& p, std::ostream* out) { *out << p.name; }

void MakeFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

const Planted kPlanted[] = {
    {"a link to another user's file in a folder only it may enter", true,
     [](const std::string& folder) {
       const std::string secret = folder + "/other/secret";
       MakeFile(secret, "another user's\n", 0600);
       EXPECT_EQ(chown((folder + "/other").c_str(), kOtherUser, kOtherUser), 0);
       chmod((folder + "/other").c_str(), 0700);
       EXPECT_EQ(chown(secret.c_str(), kOtherUser, kOtherUser), 0);
       EXPECT_EQ(symlink(secret.c_str(), (folder + "/TOCSINET.CFG").c_str()), 0);
       return std::vector<std::string>{folder + "/TOCSINET.CFG", secret};
     }},
    {"another user's link to the door's own file", true,
     [](const std::string& folder) {
       MakeFile(folder + "/mine.cfg", "mine\n");
       EXPECT_EQ(symlink("mine.cfg", (folder + "/TOCSINET.CFG").c_str()), 0);
       EXPECT_EQ(lchown((folder + "/TOCSINET.CFG").c_str(), kOtherUser, kOtherUser), 0);
       return std::vector<std::string>{folder + "/TOCSINET.CFG", folder + "/mine.cfg"};
     }},
    {"a link through another user's link", true,
     [](const std::string& folder) {
       MakeFile(folder + "/mine.cfg", "mine\n");
       EXPECT_EQ(symlink("mine.cfg", (folder + "/middle").c_str()), 0);
       EXPECT_EQ(lchown((folder + "/middle").c_str(), kOtherUser, kOtherUser), 0);
       EXPECT_EQ(symlink("middle", (folder + "/TOCSINET.CFG").c_str()), 0);
       return std::vector<std::string>{folder + "/TOCSINET.CFG", folder + "/middle", folder + "/mine.cfg"};
     }},
    {"a link to a FIFO", false,
     [](const std::string& folder) {
       mkfifo((folder + "/pipe").c_str(), 0600);
       EXPECT_EQ(symlink("pipe", (folder + "/TOCSINET.CFG").c_str()), 0);
       return std::vector<std::string>{folder + "/TOCSINET.CFG", folder + "/pipe"};
     }},
    {"a dangling link", false,
     [](const std::string& folder) {
       EXPECT_EQ(symlink((folder + "/nowhere/new.cfg").c_str(), (folder + "/TOCSINET.CFG").c_str()), 0);
       std::filesystem::create_directories(folder + "/nowhere");
       return std::vector<std::string>{folder + "/TOCSINET.CFG", folder + "/nowhere/new.cfg"};
     }},
    {"a link to a device", false,
     [](const std::string& folder) {
       EXPECT_EQ(symlink("/dev/null", (folder + "/TOCSINET.CFG").c_str()), 0);
       return std::vector<std::string>{folder + "/TOCSINET.CFG", "/dev/null"};
     }},
    {"a FIFO in the file's place", false,
     [](const std::string& folder) {
       mkfifo((folder + "/TOCSINET.CFG").c_str(), 0600);
       return std::vector<std::string>{folder + "/TOCSINET.CFG"};
     }},
    {"a folder in the file's place", false,
     [](const std::string& folder) {
       std::filesystem::create_directories(folder + "/TOCSINET.CFG");
       return std::vector<std::string>{folder + "/TOCSINET.CFG"};
     }},
    // The door's folder writable by the BBS's user, who puts a link where a folder of the
    // path is: the file would be made, or appended to, wherever the link points.
    {"another user's link as a folder on the way", true,
     [](const std::string& folder) {
       std::filesystem::create_directories(folder + "/elsewhere");
       MakeFile(folder + "/elsewhere/TOCSINET.CFG", "the door's own, elsewhere\n");
       EXPECT_EQ(symlink("elsewhere", (folder + "/logs").c_str()), 0);
       EXPECT_EQ(lchown((folder + "/logs").c_str(), kOtherUser, kOtherUser), 0);
       return std::vector<std::string>{folder + "/logs", folder + "/elsewhere/TOCSINET.CFG"};
     },
     "/logs/TOCSINET.CFG"},
    {"another user's link further up the path", true,
     [](const std::string& folder) {
       std::filesystem::create_directories(folder + "/elsewhere/deeper");
       EXPECT_EQ(symlink((folder + "/elsewhere").c_str(), (folder + "/logs").c_str()), 0);
       EXPECT_EQ(lchown((folder + "/logs").c_str(), kOtherUser, kOtherUser), 0);
       return std::vector<std::string>{folder + "/logs"};
     },
     "/logs/deeper/../deeper/TOCSINET.CFG"},
    {"the door's own link to another user's folder", true,
     [](const std::string& folder) {
       std::filesystem::create_directories(folder + "/other");
       EXPECT_EQ(chown((folder + "/other").c_str(), kOtherUser, kOtherUser), 0);
       chmod((folder + "/other").c_str(), 0777);
       EXPECT_EQ(symlink("other", (folder + "/logs").c_str()), 0);
       return std::vector<std::string>{folder + "/logs", folder + "/other"};
     },
     "/logs/TOCSINET.CFG"},
    {"a file's link through a folder link of another user", true,
     [](const std::string& folder) {
       std::filesystem::create_directories(folder + "/elsewhere");
       EXPECT_EQ(symlink("elsewhere", (folder + "/logs").c_str()), 0);
       EXPECT_EQ(lchown((folder + "/logs").c_str(), kOtherUser, kOtherUser), 0);
       EXPECT_EQ(symlink("logs/TOCSINET.CFG", (folder + "/TOCSINET.CFG").c_str()), 0);
       return std::vector<std::string>{folder + "/TOCSINET.CFG", folder + "/logs"};
     }},
    {"a loop of folder links", false,
     [](const std::string& folder) {
       EXPECT_EQ(symlink("b", (folder + "/a").c_str()), 0);
       EXPECT_EQ(symlink("a", (folder + "/b").c_str()), 0);
       return std::vector<std::string>{folder + "/a", folder + "/b"};
     },
     "/a/TOCSINET.CFG"},
};

class PlantedTest : public FolderTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedTest, NothingIsWrittenAndNothingChanges) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  std::vector<std::string> watched = GetParam().plant(folder);
  std::vector<std::string> before;
  for (const std::string& path : watched) before.push_back(Describe(path));
  const auto entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> namesBefore = entries();

  const std::string written = folder + GetParam().written;
  EXPECT_FALSE(ReplaceFileSafely(written, "configuration\r\n"));
  int fd = OpenForAppendSafely(written, 0644);
  EXPECT_LT(fd, 0);
  if (fd >= 0) close(fd);

  for (std::size_t i = 0; i < watched.size(); ++i) EXPECT_EQ(Describe(watched[i]), before[i]) << watched[i];
  EXPECT_EQ(entries(), namesBefore) << "a file was left or made";
}

INSTANTIATE_TEST_SUITE_P(EachPlant, PlantedTest, ::testing::ValuesIn(kPlanted), CaseName);

// The door's own files, new, in place or behind the sysop's own links, are written.
class FileWritesTest : public FolderTest {};

TEST_F(FileWritesTest, TheDoorsOwnFilesAreWritten) {
  EXPECT_TRUE(ReplaceFileSafely(folder + "/NEW.CFG", "new\r\n"));
  EXPECT_EQ(ReadFile("NEW.CFG"), "new\r\n");
  struct stat st {};
  ASSERT_EQ(stat((folder + "/NEW.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // Through two links of the door's own, to its own file, kept with its permissions.
  WriteFile("kept/real.cfg", "old\r\n");
  chmod((folder + "/kept/real.cfg").c_str(), 0600);
  ASSERT_EQ(symlink("kept/real.cfg", (folder + "/middle").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/middle").c_str(), (folder + "/TOCSINET.CFG").c_str()), 0);
  EXPECT_TRUE(ReplaceFileSafely(folder + "/TOCSINET.CFG", "new\r\n"));
  EXPECT_EQ(ReadFile("kept/real.cfg"), "new\r\n");
  ASSERT_EQ(stat((folder + "/kept/real.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(folder + "/TOCSINET.CFG"));

  // Appending: a new log, then the same one again through the door's own link.
  ASSERT_EQ(symlink("door.log", (folder + "/log-link").c_str()), 0);
  for (const char* name : {"/door.log", "/log-link"}) {
    int fd = OpenForAppendSafely(folder + name, 0640);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(write(fd, "line\n", 5), 5);
    close(fd);
  }
  EXPECT_EQ(ReadFile("door.log"), "line\nline\n");
  // A planted name for the temporary file is never followed either: the write goes on
  // under another name.
  ASSERT_EQ(symlink("/dev/null", (folder + "/kept/real.cfg.tmp-tocsinet-" + std::to_string(getpid()) + "-0").c_str()), 0);
  EXPECT_TRUE(ReplaceFileSafely(folder + "/kept/real.cfg", "again\r\n"));
  EXPECT_EQ(ReadFile("kept/real.cfg"), "again\r\n");

  // The sysop's own links as folders on the way, to the door's own folders, relative and
  // absolute, in a link's text too.
  ASSERT_EQ(symlink("kept", (folder + "/logs").c_str()), 0);
  ASSERT_EQ(symlink((folder + "/logs").c_str(), (folder + "/logs-too").c_str()), 0);
  ASSERT_EQ(symlink("../logs-too/real.cfg", (folder + "/kept/again").c_str()), 0);
  EXPECT_TRUE(ReplaceFileSafely(folder + "/logs-too/again", "through folders\r\n"));
  EXPECT_EQ(ReadFile("kept/real.cfg"), "through folders\r\n");
  int fd = OpenForAppendSafely(folder + "/logs/../logs-too/new.log", 0640);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(FileExists("kept/new.log"));
}

// A file that takes only part of a line (a full disk; here the process's file-size limit,
// which makes the same short writes) keeps none of it: the line is whole or absent.
TEST_F(FileWritesTest, AnAppendedLineIsWholeOrAbsent) {
  const std::string path = folder + "/door.log";
  MakeFile(path, "earlier line\n");
  int fd = OpenForAppendSafely(path, 0640);
  ASSERT_GE(fd, 0);
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &saved);
  rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  errno = 0;
  const bool longLine = AppendWhole(fd, "start: caller ANN, level 100, loc\n");
  const int longError = errno;
  const std::string afterLong = ReadWholeFile(path);
  const bool shortLine = AppendWhole(fd, "end: 1 m\n");
  const std::string afterShort = ReadWholeFile(path);
  const bool fullLine = AppendWhole(fd, "0123456789\n");
  const int fullError = errno;

  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &saved, nullptr);
  close(fd);
  EXPECT_FALSE(longLine);
  EXPECT_EQ(longError, EFBIG);
  EXPECT_EQ(afterLong, "earlier line\n") << "a part of the line was left";
  EXPECT_TRUE(shortLine);
  EXPECT_EQ(afterShort, "earlier line\nend: 1 m\n");
  EXPECT_FALSE(fullLine);
  EXPECT_EQ(fullError, EFBIG);
  EXPECT_EQ(ReadWholeFile(path), afterShort);
}

}  // namespace
