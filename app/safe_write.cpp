#include "app/safe_write.h"

#include "base/exceptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace {

// The temporary files that exist right now. Creating one and renaming or
// removing it happen under the lock together with the bookkeeping, so that
// AbandonSafeWrites, once it holds the lock, sees every temporary there is.
std::mutex temporariesLock;
std::set<std::string> temporaries;

std::string SystemError(const std::string& What, const std::string& FileName) {
  return What + " \"" + FileName + "\": " + std::strerror(errno);
}

std::string CreateTemporary(const std::string& FileName) {
  std::string pattern = FileName + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const std::lock_guard lock(temporariesLock);
  const int fd = mkstemp(name.data());
  if (fd < 0) throw Exception(SystemError("Cannot create file", FileName));
  // mkstemp makes the file private; the result gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return *temporaries.insert(name.data()).first;
}

void RemoveTemporary(const std::string& Temporary) {
  const std::lock_guard lock(temporariesLock);
  std::remove(Temporary.c_str());
  temporaries.erase(Temporary);
}

// Puts the file's data on the disk before it is renamed into place, so that
// a crash right after the rename cannot leave an empty or partial file.
void FlushToDisk(const std::string& Temporary, const std::string& FileName) {
  const int fd = open(Temporary.c_str(), O_RDONLY | O_CLOEXEC);
  const bool flushed = fd >= 0 && fsync(fd) == 0;
  const std::string message = SystemError("Cannot write file", FileName);
  if (fd >= 0) close(fd);
  if (!flushed) throw Exception(message);
}

}  // namespace

void WriteFileSafely(const std::string& FileName,
                     const std::function<void(const std::string& Temporary)>& Write) {
  const std::string temporary = CreateTemporary(FileName);
  try {
    Write(temporary);
    FlushToDisk(temporary, FileName);
  } catch (...) {
    RemoveTemporary(temporary);
    throw;
  }
  const std::lock_guard lock(temporariesLock);
  temporaries.erase(temporary);
  if (std::rename(temporary.c_str(), FileName.c_str()) != 0) {
    const std::string message = SystemError("Cannot write file", FileName);
    std::remove(temporary.c_str());
    throw Exception(message);
  }
}

void WritePictureFileSafely(TBitmap32& Bitmap, const std::string& FileName) {
  WriteFileSafely(FileName, [&](const std::string& Temporary) { Bitmap.WritePictureFile(Temporary); });
}

void AbandonSafeWrites() {
  // Never unlocked: the process ends before any write could go on.
  temporariesLock.lock();
  for (const std::string& temporary : temporaries) unlink(temporary.c_str());
  temporaries.clear();
}
