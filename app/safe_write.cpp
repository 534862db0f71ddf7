#include "app/safe_write.h"

#include "base/exceptions.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace {

// The temporary files that exist right now. Creating one and renaming or
// removing it happen under the lock together with the bookkeeping, so that
// AbandonSafeWrites, once it holds the lock, sees every temporary there is.
std::mutex temporariesLock;
std::set<std::string> temporaries;

// As many links as the system itself follows in one path before ELOOP.
constexpr int kMaxLinks = 40;
// The longest file name most file systems take.
constexpr size_t kMaxNameLength = 255;
constexpr size_t kSuffixLength = 6;

std::string Reason(int Error) { return std::strerror(Error); }

std::string Quoted(const std::string& FileName) { return "\"" + FileName + "\""; }

[[noreturn]] void Fail(const std::string& What, int Error) {
  throw Exception(What + ": " + Reason(Error));
}

// Closes the descriptor on every path.
class TDescriptor {
public:
  explicit TDescriptor(int Fd) : fd_(Fd) {}
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  ~TDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int Get() const { return fd_; }
  // Closes now, returning close's errno, or 0.
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

private:
  int fd_;
};

// The file a write to a name lands in: the name itself, or the file its
// symbolic links lead to; with that file's details when it exists.
struct TTarget {
  std::string Path;
  std::optional<struct stat> Existing;
};

// The folder part of Path with its final slash, or "" for a bare name.
std::string FolderOf(const std::string& Path) {
  const size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? std::string() : Path.substr(0, slash + 1);
}

std::string ReadLink(const std::string& Link) {
  std::vector<char> text(256);
  for (;;) {
    const ssize_t n = readlink(Link.c_str(), text.data(), text.size());
    if (n < 0) Fail("Cannot follow the link " + Quoted(Link), errno);
    if (size_t(n) < text.size()) return {text.data(), size_t(n)};
    text.resize(text.size() * 2);
  }
}

// Follows FileName's links one by one, so that a link to a name that does not
// exist yet still leads to where the new file goes. A name that cannot be
// looked at is taken as new; creating the temporary then reports why.
TTarget FindTarget(const std::string& FileName) {
  std::string path = FileName;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return {path, std::nullopt};
    if (!S_ISLNK(info.st_mode)) return {path, info};
    if (links == kMaxLinks) Fail("Cannot follow the link " + Quoted(FileName), ELOOP);
    const std::string to = ReadLink(path);
    path = to.starts_with('/') ? to : FolderOf(path) + to;
  }
}

const char* KindOf(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a folder";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "of an unknown kind";
}

// Six letters or digits; the caller holds temporariesLock.
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != ssize_t(sizeof bits)) {
    // Without the random source, the clock and a count keep names apart.
    static uint64_t count = 0;
    bits = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (uint64_t(getpid()) << 40) ^ (++count * 0x9E3779B97F4A7C15u);
  }
  std::string suffix;
  for (size_t i = 0; i < kSuffixLength; ++i, bits /= sizeof kLetters - 1)
    suffix += kLetters[bits % (sizeof kLetters - 1)];
  return suffix;
}

// Makes and opens a file of a name no file has, beside Target. Mode is the
// mode asked of open: a new file's usual 0666, which the system narrows by
// the umask or the folder's default ACL, or 0600 for one that is to get an old
// file's mode once it is complete. The name stays within the length a file
// name may have, however long Target's is.
int CreateTemporary(const TTarget& Target, mode_t Mode, std::string& Name) {
  const std::string folder = FolderOf(Target.Path);
  const std::string base = Target.Path.substr(folder.size())
                               .substr(0, kMaxNameLength - kSuffixLength - 1);
  const std::lock_guard lock(temporariesLock);
  for (int attempt = 0;; ++attempt) {
    Name = folder + base + "." + RandomSuffix();
    const int fd = open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd >= 0) {
      temporaries.insert(Name);
      return fd;
    }
    if (errno != EEXIST || attempt == 100)
      Fail("Cannot create a temporary file beside " + Quoted(Target.Path), errno);
  }
}

void RemoveTemporary(const std::string& Temporary) {
  const std::lock_guard lock(temporariesLock);
  unlink(Temporary.c_str());
  temporaries.erase(Temporary);
}

// The names of the extended attributes List gives; none where the file system
// keeps none.
template <class TList>
std::vector<std::string> AttributeNames(TList List, const std::string& What) {
  std::vector<char> names;
  for (;;) {
    const ssize_t size = List(nullptr, 0);
    if (size < 0 && (errno == ENOTSUP || errno == EPERM || errno == EACCES)) return {};
    if (size < 0) Fail("Cannot read the extended attributes of " + What, errno);
    names.resize(size_t(size));
    const ssize_t got = size == 0 ? 0 : List(names.data(), names.size());
    if (got < 0 && errno == ERANGE) continue;  // more names came meanwhile
    if (got < 0) Fail("Cannot read the extended attributes of " + What, errno);
    names.resize(size_t(got));
    break;
  }
  std::vector<std::string> result;
  for (auto start = names.begin(); start != names.end();) {
    const auto end = std::find(start, names.end(), '\0');
    if (end != start) result.emplace_back(start, end);
    start = end == names.end() ? end : end + 1;
  }
  return result;
}

// Errors that mean the process may not read or set an attribute of this
// namespace (security.*, trusted.*) or that it vanished meanwhile: such an
// attribute is passed over, as the new file simply cannot carry it.
bool Unreachable(int Error) {
  return Error == EPERM || Error == EACCES || Error == ENOTSUP || Error == ENODATA;
}

// Copies Old's extended attributes to the file open as Fd, and removes those
// Fd got that Old lacks (an ACL inherited from the folder's default ACL).
void CopyAttributes(const std::string& Old, int Fd) {
  const std::string what = Quoted(Old);
  const std::vector<std::string> names = AttributeNames(
      [&](char* List, size_t Size) { return listxattr(Old.c_str(), List, Size); }, what);
  for (const std::string& name : names) {
    std::vector<char> value;
    ssize_t got = 0;
    for (;;) {
      const ssize_t size = getxattr(Old.c_str(), name.c_str(), nullptr, 0);
      if (size < 0) {
        got = -1;
        break;
      }
      value.resize(size_t(size));
      got = size == 0 ? 0 : getxattr(Old.c_str(), name.c_str(), value.data(), value.size());
      if (got >= 0 || errno != ERANGE) break;
    }
    if (got < 0) {
      if (Unreachable(errno)) continue;
      Fail("Cannot read the extended attribute " + name + " of " + what, errno);
    }
    if (fsetxattr(Fd, name.c_str(), value.data(), size_t(got), 0) != 0 && !Unreachable(errno))
      Fail("Cannot copy the extended attribute " + name + " of " + what, errno);
  }
  const std::vector<std::string> own = AttributeNames(
      [&](char* List, size_t Size) { return flistxattr(Fd, List, Size); }, what);
  for (const std::string& name : own)
    if (std::find(names.begin(), names.end(), name) == names.end())
      fremovexattr(Fd, name.c_str());
}

// Gives the new file open as Fd what the old one had besides its content. The
// owner first, since a change of owner clears the set-ID bits and file
// capabilities; the mode last, since setting an ACL rewrites the group bits.
// An owner or group the process may not give is left as it is, and with it the
// set-user-ID or set-group-ID bit, which would else be granted to the
// process's own user or group.
void KeepMetadata(int Fd, const std::string& Old, const struct stat& Info) {
  const std::string what = Quoted(Old);
  if (fchown(Fd, Info.st_uid, Info.st_gid) != 0) {
    if (errno != EPERM && errno != EINVAL) Fail("Cannot keep the owner of " + what, errno);
    if (fchown(Fd, uid_t(-1), Info.st_gid) != 0 && errno != EPERM && errno != EINVAL)
      Fail("Cannot keep the group of " + what, errno);
  }
  struct stat now {};
  if (fstat(Fd, &now) != 0) Fail("Cannot keep the owner of " + what, errno);
  CopyAttributes(Old, Fd);
  mode_t mode = Info.st_mode & 07777;
  if (now.st_uid != Info.st_uid) mode &= ~mode_t(S_ISUID);
  if (now.st_gid != Info.st_gid) mode &= ~mode_t(S_ISGID);
  if (fchmod(Fd, mode) != 0) Fail("Cannot keep the mode of " + what, errno);
}

}  // namespace

void WriteFileSafely(const std::string& FileName,
                     const std::function<void(const std::string& Temporary)>& Write) {
  // What the system finds under the name decides whether it may be replaced;
  // the links followed one by one give the name of the file to replace.
  struct stat found {};
  const bool exists = stat(FileName.c_str(), &found) == 0;
  if (exists && !S_ISREG(found.st_mode)) {
    struct stat name {};
    const bool link = lstat(FileName.c_str(), &name) == 0 && S_ISLNK(name.st_mode);
    throw Exception(Quoted(FileName) + (link ? " leads to " : " is ") + KindOf(found.st_mode) +
                    ", not a regular file");
  }
  const TTarget target = FindTarget(FileName);
  if (target.Path.empty() || target.Path.ends_with('/'))
    Fail("Cannot write file " + Quoted(target.Path), target.Path.empty() ? ENOENT : EISDIR);
  // A link of the system's own (/proc/self/fd/N) may name no path at all.
  if (exists && (!target.Existing || target.Existing->st_dev != found.st_dev ||
                 target.Existing->st_ino != found.st_ino))
    throw Exception("Cannot tell the file the link " + Quoted(FileName) + " leads to");
  std::string temporary;
  TDescriptor file(CreateTemporary(target, target.Existing ? 0600 : 0666, temporary));
  try {
    Write(temporary);
    if (target.Existing) KeepMetadata(file.Get(), target.Path, *target.Existing);
    // The data on the disk before the rename, so that a crash right after it
    // cannot leave an empty or partial file.
    if (fsync(file.Get()) != 0) Fail("Cannot flush " + Quoted(target.Path) + " to the disk", errno);
    if (const int error = file.Close(); error != 0)
      Fail("Cannot flush " + Quoted(target.Path) + " to the disk", error);
  } catch (...) {
    RemoveTemporary(temporary);
    throw;
  }
  const std::lock_guard lock(temporariesLock);
  temporaries.erase(temporary);
  if (std::rename(temporary.c_str(), target.Path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    Fail("Cannot rename the new file to " + Quoted(target.Path), error);
  }
}

void WritePictureFileSafely(TBitmap32& Bitmap, const std::string& FileName) {
  WriteFileSafely(FileName, [&](const std::string& Temporary) { Bitmap.WritePictureFile(Temporary); });
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void AbandonSafeWrites() {
  // Never unlocked: the process ends before any write could go on.
  temporariesLock.lock();
  for (const std::string& temporary : temporaries) unlink(temporary.c_str());
  temporaries.clear();
}
