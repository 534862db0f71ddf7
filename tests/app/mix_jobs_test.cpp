// How many jobs the memory holds: the arithmetic, and the memory figure read
// from a made-up system's meminfo and control groups (v1 and v2).
#include "app/mix_jobs.h"
#include "base/exceptions.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kGiB = 1024 * kMiB;

TEST(MixJobs, OneJobHoldsTwoOrThreePicturesTheSizeOfTextureA) {
  EXPECT_EQ(MemoryPerJob(8000, 8000, false), 2 * 8000ull * 8000 * 4 + kMiB);
  EXPECT_EQ(MemoryPerJob(8000, 8000, true), 3 * 8000ull * 8000 * 4 + kMiB);
  EXPECT_EQ(MemoryPerJob(65536, 65536, false), 2 * 65536ull * 65536 * 4 + kMiB);
  EXPECT_EQ(MemoryPerJob(0, 0, true), kMiB);
}

TEST(MixJobs, JobsStayWithinThreeQuartersOfTheMemory) {
  struct Case {
    int Jobs;
    uint64_t PerJob;
    std::optional<uint64_t> Available;
    int Expected;
  };
  const uint64_t perJob = MemoryPerJob(8000, 8000, false);  // about 0.5 GiB
  for (const Case& c : std::vector<Case>{
           {64, perJob, 32 * kGiB, 50},   // 64 cores, 32 GiB free: 50 x 489 MiB fit in 24 GiB
           {64, perJob, 4 * kGiB, 6},
           {8, perJob, 64 * kGiB, 8},     // never more than asked
           {8, perJob, 100 * kMiB, 1},    // at least one, whatever the memory
           {8, perJob, 0, 1},
           {24, 4 * kMiB, 16 * kMiB, 3},  // 12 MiB of 16 hold 3
           {24, 4 * kMiB, 16 * kMiB - 1, 2},
           {8, perJob, std::nullopt, 8},  // unknown: as asked
           {1, perJob, 32 * kGiB, 1},
           {24, 1, UINT64_MAX, 24},
       }) {
    EXPECT_EQ(JobsWithinMemory(c.Jobs, c.PerJob, c.Available), c.Expected)
        << c.Jobs << " jobs of " << c.PerJob << " in " << c.Available.value_or(0);
  }
}

// A made-up system in a scratch folder: /proc files and cgroup mounts.
class MadeUpSystem : public ::testing::Test {
protected:
  void Write(const std::string& Name, const std::string& Content) {
    const fs::path path = scratch.Path(Name);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << Content;
  }

  TMemorySources Sources() const {
    return {scratch.Path("proc/meminfo"), scratch.Path("proc/self/cgroup"),
            scratch.Path("proc/self/mountinfo"), scratch.Path("root")};
  }

  static constexpr const char* kMemInfo =
      "MemTotal:       65855908 kB\n"
      "MemFree:         1000000 kB\n"
      "MemAvailable:   40000000 kB\n"
      "Buffers:          100000 kB\n";

  ScratchFolder scratch;
};

TEST_F(MadeUpSystem, MemAvailableWithoutControlGroups) {
  Write("proc/meminfo", kMemInfo);
  EXPECT_EQ(AvailableMemory(Sources()), 40000000ull * 1024);
  Write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 500 kB\n");
  EXPECT_EQ(AvailableMemory(Sources()), std::nullopt);
  fs::remove(scratch.Path("proc/meminfo"));
  EXPECT_EQ(AvailableMemory(Sources()), std::nullopt);
}

TEST_F(MadeUpSystem, CgroupV2LimitsOfTheGroupAndTheGroupsAbove) {
  Write("proc/meminfo", kMemInfo);
  Write("proc/self/cgroup", "0::/user.slice/job.scope\n");
  Write("proc/self/mountinfo",
        "22 1 0:21 / /sys rw - sysfs sysfs rw\n"
        "30 22 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n");
  const std::string group = "root/sys/fs/cgroup/user.slice/job.scope/";
  Write(group + "memory.max", "max\n");
  Write(group + "memory.current", "100\n");
  EXPECT_EQ(AvailableMemory(Sources()), 40000000ull * 1024) << "no limit anywhere";

  // The group's own limit, less what it holds but the file pages it can drop.
  Write(group + "memory.max", std::to_string(2 * kGiB) + "\n");
  Write(group + "memory.current", std::to_string(600 * kMiB) + "\n");
  Write(group + "memory.stat", "anon 1\nfile 2\ninactive_file " + std::to_string(100 * kMiB) +
                                   "\nactive_file 3\n");
  EXPECT_EQ(AvailableMemory(Sources()), 2 * kGiB - 500 * kMiB);

  // A tighter limit above it counts too.
  Write("root/sys/fs/cgroup/user.slice/memory.max", std::to_string(kGiB) + "\n");
  Write("root/sys/fs/cgroup/user.slice/memory.current", std::to_string(900 * kMiB) + "\n");
  EXPECT_EQ(AvailableMemory(Sources()), 124 * kMiB);

  // Over its limit, the group has nothing left.
  Write(group + "memory.current", std::to_string(5 * kGiB) + "\n");
  EXPECT_EQ(AvailableMemory(Sources()), 0u);

  // And a limit above the system's memory leaves MemAvailable.
  Write("root/sys/fs/cgroup/user.slice/memory.max", "max\n");
  Write(group + "memory.max", std::to_string(1024 * kGiB) + "\n");
  Write(group + "memory.current", "0\n");
  EXPECT_EQ(AvailableMemory(Sources()), 40000000ull * 1024);
}

// A container's v1 mount shows its own group at the top; the process's path
// starts with that group, and a mount point may hold escaped spaces.
TEST_F(MadeUpSystem, CgroupV1LimitUnderAMountOfAGroup) {
  Write("proc/meminfo", kMemInfo);
  Write("proc/self/cgroup",
        "9:name=systemd:/\n"
        "4:memory:/docker/abc\n"
        "2:cpu,cpuacct:/docker/abc\n"
        "0::/\n");
  Write("proc/self/mountinfo",
        "32 23 0:29 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
        "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n"
        "36 32 0:33 /docker/abc /sys/fs/cgroup/mem\\040ory rw,relatime - cgroup cgroup rw,memory\n"
        "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n");
  const std::string top = "root/sys/fs/cgroup/mem ory/";
  Write(top + "memory.limit_in_bytes", std::to_string(3 * kGiB) + "\n");
  Write(top + "memory.usage_in_bytes", std::to_string(kGiB) + "\n");
  Write(top + "memory.stat", "cache 5\ninactive_file 7\ntotal_inactive_file " +
                                 std::to_string(512 * kMiB) + "\n");
  EXPECT_EQ(AvailableMemory(Sources()), 2 * kGiB + 512 * kMiB);

  // v1's "no limit" is a huge number: MemAvailable decides.
  Write(top + "memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_EQ(AvailableMemory(Sources()), 40000000ull * 1024);
}

// Set, the environment variable stands for the system's memory; the line on
// standard error comes on a terminal when fewer jobs run than asked, and
// always with --verbose.
TEST(MixJobs, TheVariableStandsForTheMemoryAndTheLineSaysHowManyRun) {
  struct Case {
    const char* Memory;
    int Jobs;
    bool Terminal;
    bool Verbose;
    int Expected;
    std::string Line;
  };
  const uint64_t perJob = 100 * kMiB;
  for (const Case& c : std::vector<Case>{
           {"400M", 8, true, false, 3,
            "quorvane-mix: 3 jobs, not 8: 400.0 MiB of memory available, 100.0 MiB per job\n"},
           {"400M", 8, false, false, 3, ""},
           {"400M", 8, false, true, 3,
            "quorvane-mix: 3 jobs, not 8: 400.0 MiB of memory available, 100.0 MiB per job\n"},
           {"2g", 8, true, false, 8, ""},
           {"2G", 8, false, true, 8,
            "quorvane-mix: 8 jobs: 2.0 GiB of memory available, 100.0 MiB per job\n"},
           {"0", 4, true, false, 1,
            "quorvane-mix: 1 job, not 4: 0.0 MiB of memory available, 100.0 MiB per job\n"},
           {"104857600", 1, false, true, 1,
            "quorvane-mix: 1 job: 100.0 MiB of memory available, 100.0 MiB per job\n"},
           {"1T", 24, false, true, 24,
            "quorvane-mix: 24 jobs: 1024.0 GiB of memory available, 100.0 MiB per job\n"},
       }) {
    ASSERT_EQ(setenv(kMemoryVariable, c.Memory, 1), 0);
    std::ostringstream err;
    EXPECT_EQ(LimitJobsToMemory(c.Jobs, perJob, err, c.Terminal, c.Verbose), c.Expected) << c.Memory;
    EXPECT_EQ(err.str(), c.Line) << c.Memory;
  }
  for (const char* bad : {"", "lots", "12X", "-5", "1.5G", "99999999999999999999", "20000000000T"}) {
    ASSERT_EQ(setenv(kMemoryVariable, bad, 1), 0);
    std::ostringstream err;
    try {
      LimitJobsToMemory(4, perJob, err, false, true);
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), std::string(kMemoryVariable) +
                                 " must be a number of bytes, or of KiB, MiB, GiB or TiB with K, "
                                 "M, G or T after it, not \"" + bad + "\"");
    }
    EXPECT_EQ(err.str(), "");
  }
  unsetenv(kMemoryVariable);
}

}  // namespace
