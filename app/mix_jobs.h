#pragma once

// How many jobs of quorvane-mix's --formula all the memory can hold. Each job
// keeps bitmaps the size of texture A, so on a machine with many cores and a
// large texture, one job per core can ask for more memory than there is; the
// system would then end the process rather than slow it down. The number of
// jobs changes only the speed: the files are the same whatever it is.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

// Where the system tells its memory. The defaults are the system's own
// files; a test points them at a made-up system.
struct TMemorySources {
  std::string MemInfo = "/proc/meminfo";
  std::string Cgroups = "/proc/self/cgroup";
  std::string MountInfo = "/proc/self/mountinfo";
  // Put before every mount point MountInfo names.
  std::string Root;
};

// The memory this process may still take, in bytes: MemAvailable of the
// system, or less where a control group of the process sets a limit (cgroup v2
// memory.max, v1 memory.limit_in_bytes, of its own group and of each group
// above it): the limit less what the group holds, file pages it can drop
// aside. Nothing when the system tells none of it.
std::optional<uint64_t> AvailableMemory(const TMemorySources& Sources = {});

// The memory one job holds beside the shared textures when texture A is
// Width x Height: the combined texture and the encoder's copy of it, for PNG
// also the encoded file, which can be as large, and the 256 x 256 bitmaps.
uint64_t MemoryPerJob(int32_t Width, int32_t Height, bool Png);

// Jobs, or as many fewer as keep the jobs within three quarters of Available
// (the rest is left to the file writes, the allocator and everything else
// on the machine); never less than one. Jobs when Available is unknown.
int JobsWithinMemory(int Jobs, uint64_t PerJob, std::optional<uint64_t> Available);

// Set, this environment variable stands for the system's figure: a number of
// bytes, or of KiB, MiB, GiB or TiB with K, M, G or T after it.
inline constexpr const char* kMemoryVariable = "QUORVANE_MIX_MEMORY";

// The number of jobs quorvane-mix runs: JobsWithinMemory with the memory the
// system (or QUORVANE_MIX_MEMORY) gives. One line on Err says how many run,
// with the memory figures, when that is fewer than Jobs and ErrIsTerminal,
// and always when Verbose. A malformed QUORVANE_MIX_MEMORY raises an
// Exception.
int LimitJobsToMemory(int Jobs, uint64_t PerJob, std::ostream& Err, bool ErrIsTerminal,
                      bool Verbose);
