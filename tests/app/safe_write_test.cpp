// The safe write: what an existing file keeps (mode, owner, extended
// attributes), links written through, what is refused, and that every failure
// names its reason and leaves neither a half-written file nor the temporary.
#include "app/safe_write.h"
#include "base/exceptions.h"
#include "base/file_stream.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 1234;
constexpr gid_t kOtherGroup = 1235;

std::string Text(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Put(const std::string& FileName, const std::string& Content) {
  std::ofstream(FileName, std::ios::binary) << Content;
}

// A Write for WriteFileSafely that fills the temporary with Content.
std::function<void(const std::string&)> Writing(const std::string& Content) {
  return [Content](const std::string& Temporary) {
    TFileStream file(Temporary, fmCreate);
    file.WriteBuffer(Content.data(), int64_t(Content.size()));
  };
}

// The message of the Exception Step raises, or "" when it raises none.
std::string ErrorOf(const std::function<void()>& Step) {
  try {
    Step();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "";
}

std::vector<std::string> Names(const std::string& Folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

struct stat Status(const std::string& FileName) {
  struct stat info {};
  EXPECT_EQ(lstat(FileName.c_str(), &info), 0) << FileName;
  return info;
}

// Runs Body in a child process, so that it may change what the process is
// (its user, its mounts) and leave the test as it was. Returns what Body
// returned; "skip: " starts a reason to skip.
std::string InChildProcess(const std::function<std::string()>& Body) {
  int channel[2];
  if (pipe(channel) != 0) return "skip: no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string result;
    try {
      result = Body();
    } catch (const std::exception& e) {
      result = std::string("raised: ") + e.what();
    }
    for (size_t done = 0; done < result.size();) {
      const ssize_t n = write(channel[1], result.data() + done, result.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    _exit(0);
  }
  close(channel[1]);
  std::string result;
  char chunk[4096];
  for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    result.append(chunk, size_t(n));
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return result;
}

#define SKIP_IF_ASKED(Result)                                            \
  if ((Result).starts_with("skip: ")) GTEST_SKIP() << (Result).substr(6)

// Turns the child process into kOtherUser (and kOtherGroup), or says why not.
std::string BecomeOtherUser() {
  if (geteuid() != 0) return "skip: only root can run as another user";
  if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0)
    return std::string("skip: cannot become another user: ") + std::strerror(errno);
  return "";
}

bool WriteSmallFile(const char* FileName, const std::string& Content) {
  const int fd = open(FileName, O_WRONLY);
  if (fd < 0) return false;
  const bool written = write(fd, Content.data(), Content.size()) == ssize_t(Content.size());
  close(fd);
  return written;
}

// Mounts a tmpfs of 64 KiB on Folder in a mount namespace of the child
// process's own (a user namespace's too where the process is not root), or
// says why it cannot.
std::string MountSmallFileSystem(const std::string& Folder) {
  if (unshare(CLONE_NEWNS) != 0) {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return std::string("skip: cannot make a mount namespace: ") + std::strerror(errno);
    if (!WriteSmallFile("/proc/self/setgroups", "deny") ||
        !WriteSmallFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteSmallFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return std::string("skip: cannot map the user namespace: ") + std::strerror(errno);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", Folder.c_str(), "tmpfs", 0, "size=64k") != 0)
    return std::string("skip: cannot mount a small tmpfs: ") + std::strerror(errno);
  return "";
}

class SafeWriteTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Searchable by the other user of the tests that become one.
    fs::permissions(scratch.Path(""), fs::perms::owner_all | fs::perms::group_exec |
                                          fs::perms::others_exec);
  }

  std::string Path(const std::string& Name) const { return scratch.Path(Name); }

  ScratchFolder scratch;
};

TEST_F(SafeWriteTest, AnExistingFileKeepsItsMode) {
  for (const mode_t mode : {0640, 0600, 0604, 0755, 0444, 0000}) {
    SCOPED_TRACE(mode);
    const std::string target = Path("kept.bmp");
    Put(target, "old");
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    WriteFileSafely(target, Writing("new content"));
    EXPECT_EQ(Status(target).st_mode & 07777, mode);
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    EXPECT_EQ(Text(target), "new content");
    EXPECT_EQ(Names(Path("")), std::vector<std::string>{"kept.bmp"});
    fs::remove(target);
  }
}

// A new file gets what any new file gets there: 0666 less the umask.
TEST_F(SafeWriteTest, ANewFileGetsTheUsualMode) {
  for (const mode_t mask : {022, 027, 077}) {
    SCOPED_TRACE(mask);
    const mode_t old = umask(mask);
    WriteFileSafely(Path("new.bmp"), Writing("new"));
    umask(old);
    EXPECT_EQ(Status(Path("new.bmp")).st_mode & 07777, 0666 & ~mask);
    fs::remove(Path("new.bmp"));
  }
}

// Root can give the new file the old one's owner and group, and with them the
// set-ID bits.
TEST_F(SafeWriteTest, RootKeepsTheOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const std::string target = Path("owned.bmp");
  Put(target, "old");
  ASSERT_EQ(chown(target.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod(target.c_str(), 06750), 0);
  WriteFileSafely(target, Writing("new"));
  const struct stat info = Status(target);
  EXPECT_EQ(info.st_uid, kOtherUser);
  EXPECT_EQ(info.st_gid, kOtherGroup);
  EXPECT_EQ(info.st_mode & 07777, 06750);
  EXPECT_EQ(Text(target), "new");
}

// A user who may not give the file away replaces it with one of their own,
// which then does not carry set-ID bits the old owner had set.
TEST_F(SafeWriteTest, AnOwnerThatCannotBeKeptDropsTheSetIdBits) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user to replace";
  const std::string folder = Path("shared");
  fs::create_directories(folder);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string target = folder + "/theirs.bmp";
  Put(target, "old");
  ASSERT_EQ(chown(target.c_str(), kOtherUser + 1, kOtherGroup + 1), 0);
  ASSERT_EQ(chmod(target.c_str(), 06775), 0);
  const std::string result = InChildProcess([&]() -> std::string {
    if (std::string skip = BecomeOtherUser(); !skip.empty()) return skip;
    return ErrorOf([&] { WriteFileSafely(target, Writing("new")); });
  });
  SKIP_IF_ASKED(result);
  EXPECT_EQ(result, "");
  const struct stat info = Status(target);
  EXPECT_EQ(info.st_uid, kOtherUser);
  EXPECT_EQ(info.st_gid, kOtherGroup);
  EXPECT_EQ(info.st_mode & 07777, 0775);
  EXPECT_EQ(Text(target), "new");
}

// system.posix_acl_access as the system stores it: a version, then (tag,
// permissions, id) for the owner, a named user, the group, the mask, others.
std::string AccessAcl(uint32_t NamedUser) {
  std::string acl;
  const auto put = [&](uint32_t Value, size_t Bytes) {
    for (size_t i = 0; i < Bytes; ++i) acl += char((Value >> (8 * i)) & 0xFF);
  };
  put(2, 4);
  const uint32_t undefined = 0xFFFFFFFF;
  for (const auto& [tag, permissions, id] : {std::tuple{0x01u, 6u, undefined}, {0x02u, 4u, NamedUser},
                                            {0x04u, 4u, undefined}, {0x10u, 4u, undefined},
                                            {0x20u, 0u, undefined}}) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return acl;
}

std::optional<std::string> Attribute(const std::string& FileName, const char* Name) {
  char value[256];
  const ssize_t n = getxattr(FileName.c_str(), Name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, size_t(n));
}

TEST_F(SafeWriteTest, ExtendedAttributesAndAclsAreCopied) {
  const std::string target = Path("tagged.bmp");
  Put(target, "old");
  if (setxattr(target.c_str(), "user.origin", "scanner", 7, 0) != 0)
    GTEST_SKIP() << "the scratch folder's file system keeps no user attributes: "
                 << std::strerror(errno);
  const std::string acl = AccessAcl(kOtherUser);
  const bool acls = setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  WriteFileSafely(target, Writing("new"));
  EXPECT_EQ(Attribute(target, "user.origin"), "scanner");
  if (acls) {
    EXPECT_EQ(Attribute(target, "system.posix_acl_access"), acl);
    EXPECT_EQ(Status(target).st_mode & 0777, 0640);  // the group bits are the ACL's mask
  }
  EXPECT_EQ(Text(target), "new");

  // A file without an ACL gets none from the folder's default ACL either.
  if (!acls) GTEST_SKIP() << "the scratch folder's file system keeps no ACLs";
  const std::string plain = Path("plain.bmp");
  Put(plain, "old");
  ASSERT_EQ(setxattr(Path("").c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0), 0);
  WriteFileSafely(plain, Writing("new"));
  EXPECT_EQ(Attribute(plain, "system.posix_acl_access"), std::nullopt);
  EXPECT_EQ(Attribute(plain, "user.origin"), std::nullopt);
}

// The write goes to the file the link leads to, beside it; the link stays.
TEST_F(SafeWriteTest, LinksAreWrittenThrough) {
  struct Case {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Links;  // link, where it points
    std::string Written;                                      // what the first link reaches
  };
  fs::create_directories(Path("real"));
  fs::create_directories(Path("other"));
  const std::vector<Case> cases = {
      {"relative", {{"real/link.bmp", "file.bmp"}}, "real/file.bmp"},
      {"absolute", {{"link.bmp", Path("real/file.bmp")}}, "real/file.bmp"},
      {"from another folder", {{"other/link.bmp", "../real/file.bmp"}}, "real/file.bmp"},
      {"a chain", {{"link.bmp", "other/middle.bmp"}, {"other/middle.bmp", "../real/file.bmp"}},
       "real/file.bmp"},
      {"to no file yet", {{"other/link.bmp", "../real/new.bmp"}}, "real/new.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Put(Path("real/file.bmp"), "old");
    ASSERT_EQ(chmod(Path("real/file.bmp").c_str(), 0640), 0);
    for (const auto& [link, to] : c.Links) fs::create_symlink(to, Path(link));
    const std::vector<std::string> real = Names(Path("real")), other = Names(Path("other"));
    WriteFileSafely(Path(c.Links[0].first), Writing("new"));
    for (const auto& [link, to] : c.Links) {
      EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
      EXPECT_EQ(fs::read_symlink(Path(link)).string(), to) << link;
    }
    EXPECT_EQ(Text(Path(c.Written)), "new");
    const bool created = c.Written == "real/new.bmp";
    EXPECT_EQ(Status(Path(c.Written)).st_mode & 0777, created ? 0666 & ~CurrentUmask() : 0640);
    std::vector<std::string> expected = real;
    if (created) expected.push_back("new.bmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(Path("real")), expected);
    EXPECT_EQ(Names(Path("other")), other);
    for (const auto& [link, to] : c.Links) fs::remove(Path(link));
    fs::remove(Path("real/new.bmp"));
  }
}

TEST_F(SafeWriteTest, TooManyLinksAreAnError) {
  fs::create_symlink("loop2.bmp", Path("loop1.bmp"));
  fs::create_symlink("loop1.bmp", Path("loop2.bmp"));
  EXPECT_EQ(ErrorOf([&] { WriteFileSafely(Path("loop1.bmp"), Writing("new")); }),
            "Cannot follow the link \"" + Path("loop1.bmp") + "\": Too many levels of symbolic links");
  EXPECT_EQ(Names(Path("")), (std::vector<std::string>{"loop1.bmp", "loop2.bmp"}));
}

// Only a regular file is replaced: a FIFO, a folder, a socket or a device
// under the name is refused before anything is written.
TEST_F(SafeWriteTest, WhatIsNoRegularFileIsRefused) {
  ASSERT_EQ(mkfifo(Path("fifo.bmp").c_str(), 0644), 0);
  fs::create_directories(Path("folder.bmp"));
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = Path("socket.bmp");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("fifo.bmp", Path("to-fifo.bmp"));

  struct Case {
    std::string Name;
    std::string Message;
  };
  std::vector<Case> cases = {
      {Path("fifo.bmp"), "\"" + Path("fifo.bmp") + "\" is a FIFO, not a regular file"},
      {Path("folder.bmp"), "\"" + Path("folder.bmp") + "\" is a folder, not a regular file"},
      {socketPath, "\"" + socketPath + "\" is a socket, not a regular file"},
      {Path("to-fifo.bmp"), "\"" + Path("to-fifo.bmp") + "\" leads to a FIFO, not a regular file"},
  };
  struct stat null {};
  if (stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode))
    cases.push_back({"/dev/null", "\"/dev/null\" is a character device, not a regular file"});
  const std::vector<std::string> before = Names(Path(""));
  for (const Case& c : cases) {
    bool written = false;
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(c.Name, [&](const std::string&) { written = true; }); }),
              c.Message);
    EXPECT_FALSE(written) << c.Name;
  }
  close(sock);
  EXPECT_EQ(Names(Path("")), before);
  EXPECT_TRUE(fs::is_fifo(Path("fifo.bmp")));
  EXPECT_TRUE(fs::is_character_file("/dev/null") || !fs::exists("/dev/null"));
}

// However the write fails, the old file stays as it was and no temporary is
// left; the message says what failed.
TEST_F(SafeWriteTest, FailuresKeepTheOldFileAndLeaveNoTemporary) {
  const std::string target = Path("kept.bmp");
  struct Case {
    const char* Name;
    std::function<void(const std::string&)> Write;
    std::string Message;
  };
  const std::vector<Case> cases = {
      {"the writer fails", [](const std::string&) { throw Exception("the encoder gave up"); },
       "the encoder gave up"},
      {"the writer fails half-way",
       [](const std::string& Temporary) {
         Writing("half")(Temporary);
         throw Exception("the encoder gave up");
       },
       "the encoder gave up"},
      // The name is taken by a folder while the file is written.
      {"the rename fails",
       [&](const std::string& Temporary) {
         Writing("new")(Temporary);
         fs::remove(target);
         fs::create_directories(target + "/inside");
       },
       "Cannot rename the new file to \"" + target + "\": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Put(target, "old");
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(target, c.Write); }), c.Message);
    if (fs::is_regular_file(target)) {
      EXPECT_EQ(Text(target), "old");
    }
    EXPECT_EQ(Names(Path("")), std::vector<std::string>{"kept.bmp"});
    fs::remove_all(target);
  }
}

TEST_F(SafeWriteTest, AFolderThatCannotTakeTheTemporaryIsNamed) {
  const std::string folder = Path("closed");
  fs::create_directories(folder);
  Put(folder + "/kept.bmp", "old");
  ASSERT_EQ(chmod((folder + "/kept.bmp").c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  const std::string result = InChildProcess([&]() -> std::string {
    if (geteuid() == 0)
      if (std::string skip = BecomeOtherUser(); !skip.empty()) return skip;
    return ErrorOf([&] { WriteFileSafely(folder + "/kept.bmp", Writing("new")); });
  });
  chmod(folder.c_str(), 0755);
  SKIP_IF_ASKED(result);
  EXPECT_EQ(result, "Cannot create a temporary file beside \"" + folder +
                        "/kept.bmp\": Permission denied");
  EXPECT_EQ(Text(folder + "/kept.bmp"), "old");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"kept.bmp"});

  EXPECT_EQ(ErrorOf([&] { WriteFileSafely(Path("no/such/folder.bmp"), Writing("new")); }),
            "Cannot create a temporary file beside \"" + Path("no/such/folder.bmp") +
                "\": No such file or directory");
}

// A full file system: the write fails with the system's reason, the old file
// and the room it had stay.
TEST_F(SafeWriteTest, AFullFileSystemIsReportedWithItsReason) {
  const std::string folder = Path("small");
  fs::create_directories(folder);
  const std::string result = InChildProcess([&]() -> std::string {
    if (std::string skip = MountSmallFileSystem(folder); !skip.empty()) return skip;
    const std::string target = folder + "/kept.bmp";
    Put(target, "old");
    TBitmap32 picture;
    picture.SetDimensions(256, 256);
    const std::string message = ErrorOf([&] { WritePictureFileSafely(picture, target); });
    std::string names;
    for (const std::string& name : Names(folder)) names += name + " ";
    return message + "\n" + names + "\n" + Text(target);
  });
  SKIP_IF_ASKED(result);
  EXPECT_EQ(result, "Stream write error: No space left on device\nkept.bmp \nold");
}

// A name as long as a file name may be still gets a temporary beside it.
TEST_F(SafeWriteTest, TheLongestNameStillWrites) {
  const std::string name = std::string(251, 'n') + ".bmp";
  Put(Path(name), "old");
  WriteFileSafely(Path(name), Writing("new"));
  EXPECT_EQ(Text(Path(name)), "new");
  EXPECT_EQ(Names(Path("")), std::vector<std::string>{name});
}

}  // namespace
