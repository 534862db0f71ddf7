/*
 * Works out how much memory the process may still take and, from it, how many jobs to run.
 * MemAvailable from meminfo and, for each cgroup version, the smallest room left by the process's
 * group and the groups above it are read from the text files TMemorySources names; AvailableMemory
 * keeps the smallest figure found. JobsWithinMemory divides three quarters of that by
 * MemoryPerJob's estimate, and LimitJobsToMemory lets the environment variable replace the
 * system's figure and writes the line about it. A file missing or malformed only drops its figure;
 * only a malformed variable raises.
 */
#include "app/mix_jobs.h"

#include "base/exceptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB * 1024;
constexpr uint64_t kGiB = kMiB * 1024;

// Accepts only a whole string of decimal digits: from_chars on an unsigned type takes no sign and
// fails past 2^64-1, and the end check rejects trailing text, so "12 kB" and "" give nothing.
std::optional<uint64_t> ParseNumber(std::string_view Text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  if (error != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
  return value;
}

// The cast to unsigned char keeps isspace defined for bytes above 127.
std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.front()))) Text.remove_prefix(1);
  while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.back()))) Text.remove_suffix(1);
  return Text;
}

// A file that cannot be opened gives no lines, so every reader below treats it as a file without
// the figure.
std::vector<std::string> Lines(const std::string& FileName) {
  std::ifstream in(FileName);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Nothing for a missing or empty file, which CgroupAvailable takes as no limit at that level.
std::optional<std::string> FirstLine(const std::string& FileName) {
  std::ifstream in(FileName);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  return line;
}

// The number after Key in a file of "Key value" lines (meminfo, memory.stat).
std::optional<uint64_t> Field(const std::string& FileName, std::string_view Key) {
  for (const std::string& line : Lines(FileName)) {
    const std::string_view view = line;
    // The key must be followed by whitespace, so a longer key that merely starts with Key is
    // skipped.
    if (!view.starts_with(Key) || view.size() == Key.size() ||
        !std::isspace(static_cast<unsigned char>(view[Key.size()])))
      continue;
    // Only the first matching line counts: a malformed number there gives nothing rather than a
    // later line's value.
    return ParseNumber(Trimmed(view.substr(Key.size() + 1)));
  }
  return std::nullopt;
}

std::optional<uint64_t> SystemAvailable(const TMemorySources& Sources) {
  for (const std::string& line : Lines(Sources.MemInfo)) {
    std::string_view view = line;
    if (!view.starts_with("MemAvailable:")) continue;
    // 13 is the length of "MemAvailable:".
    view = Trimmed(view.substr(13));
    if (!view.ends_with(" kB")) return std::nullopt;
    const auto kilobytes = ParseNumber(Trimmed(view.substr(0, view.size() - 3)));
    // Multiplying a figure above max / 1024 would wrap; e.g. "MemAvailable: 2048 kB" gives
    // 2,097,152 bytes.
    if (!kilobytes || *kilobytes > std::numeric_limits<uint64_t>::max() / kKiB) return std::nullopt;
    return *kilobytes * kKiB;
  }
  return std::nullopt;
}

// Empty parts are kept: "a,,b" gives three parts, "a," gives "a" and "", and "" gives one empty
// part.
std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = Text.find(Separator, start);
    parts.push_back(Text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// mountinfo writes a space, a tab, a newline and a backslash as octal escapes.
std::string Unescaped(std::string_view Text) {
  std::string text;
  for (size_t i = 0; i < Text.size(); ++i) {
    const auto octal = [&](size_t At) { return At < Text.size() && Text[At] >= '0' && Text[At] <= '7'; };
    // Only a backslash with exactly three octal digits after it is decoded, e.g. "\040" gives 4*8
    // = 32, a space; any other backslash stays as it is.
    if (Text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      text += char((Text[i + 1] - '0') * 64 + (Text[i + 2] - '0') * 8 + (Text[i + 3] - '0'));
      i += 3;
    } else {
      text += Text[i];
    }
  }
  return text;
}

// A mounted cgroup hierarchy: the group of the mount's root, and where it is.
struct TCgroupMount {
  std::string Root;
  std::string Point;
};

// The cgroup v2 mount (Controller empty), or the v1 mount that has Controller.
std::optional<TCgroupMount> FindMount(const TMemorySources& Sources, std::string_view Controller) {
  // A mountinfo line is the ID, parent, device, root, mount point and options, optional fields,
  // then "-", the type, the source and the super options.
  for (const std::string& line : Lines(Sources.MountInfo)) {
    const std::vector<std::string_view> fields = Split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    // At least five fields before the dash give the root and mount point, and three after it give
    // the type, source and super options.
    if (dash == fields.end() || fields.end() - dash < 4 || dash - fields.begin() < 5) continue;
    const std::string_view type = dash[1];
    if (Controller.empty() ? type != "cgroup2" : type != "cgroup") continue;
    if (!Controller.empty()) {
      // A v1 hierarchy names its controllers among the super options, e.g. "rw,memory"; the first
      // mount that matches wins.
      const std::vector<std::string_view> options = Split(dash[3], ',');
      if (std::find(options.begin(), options.end(), Controller) == options.end()) continue;
    }
    return TCgroupMount{Unescaped(fields[3]), Sources.Root + Unescaped(fields[4])};
  }
  return std::nullopt;
}

// The process's group in the v2 hierarchy (Controller empty) or in the v1
// hierarchy that has Controller.
std::optional<std::string> FindGroup(const TMemorySources& Sources, std::string_view Controller) {
  // Each line is "hierarchy:controllers:path"; v2's is the one starting "0::". E.g.
  // "4:memory:/user.slice" gives "/user.slice" for "memory".
  for (const std::string& line : Lines(Sources.Cgroups)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::vector<std::string_view> controllers =
        Split(std::string_view(line).substr(first + 1, second - first - 1), ',');
    const bool match =
        Controller.empty()
            ? line.starts_with("0::")
            : std::find(controllers.begin(), controllers.end(), Controller) != controllers.end();
    // Everything after the second colon is the path, colons in it included.
    if (match) return line.substr(second + 1);
  }
  return std::nullopt;
}

// The file names of one cgroup version's memory figures.
struct TCgroupFiles {
  std::string_view Controller;
  const char* Limit;
  const char* Usage;
  const char* InactiveFile;
};

// v2's memory.max reads "max" when the group has no limit, which the walk below skips.
constexpr TCgroupFiles kCgroupV2{"", "memory.max", "memory.current", "inactive_file"};
constexpr TCgroupFiles kCgroupV1{"memory", "memory.limit_in_bytes", "memory.usage_in_bytes",
                                 "total_inactive_file"};

// What the limits of the process's group and of every group above it leave,
// in one hierarchy; nothing where no group there has a limit.
std::optional<uint64_t> CgroupAvailable(const TMemorySources& Sources, const TCgroupFiles& Files) {
  const auto mount = FindMount(Sources, Files.Controller);
  const auto group = FindGroup(Sources, Files.Controller);
  if (!mount || !group) return std::nullopt;
  // The group as the mount shows it: a mount of a group below the root shows
  // that group at its top. A group outside the mount has only the top to go by.
  std::string path = *group;
  // E.g. mount root "/a" with group "/a/b" gives "/b"; group "/ab" is not below "/a" and is
  // cleared, leaving only the mount's top to read.
  if (mount->Root != "/") {
    if (path.starts_with(mount->Root) &&
        (path.size() == mount->Root.size() || path[mount->Root.size()] == '/'))
      path = path.substr(mount->Root.size());
    else
      path.clear();
  }
  while (path.ends_with('/')) path.pop_back();
  std::optional<uint64_t> available;
  // Walks from the group up to the mount point: path "/b/c" reads Point/b/c/, Point/b/ and Point/,
  // stopping once the empty path is read.
  for (;;) {
    const std::string folder = mount->Point + path + "/";
    const auto limitText = FirstLine(folder + Files.Limit);
    const auto usage = FirstLine(folder + Files.Usage);
    if (limitText && usage && Trimmed(*limitText) != "max") {
      const auto limit = ParseNumber(Trimmed(*limitText));
      const auto used = ParseNumber(Trimmed(*usage));
      if (limit && used) {
        // Inactive file pages can be dropped, so they come off the usage, capped at usage so held
        // never wraps. E.g. limit 1000 MiB, usage 600 MiB, inactive 200 MiB: held 400, left 600
        // MiB.
        const uint64_t dropped = std::min(*used, Field(folder + "memory.stat", Files.InactiveFile).value_or(0));
        const uint64_t held = *used - dropped;
        // A group over its limit leaves 0 rather than wrapping.
        const uint64_t left = *limit > held ? *limit - held : 0;
        // The tightest level wins.
        available = std::min(available.value_or(left), left);
      }
    }
    const size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos) break;
    path.resize(slash);
  }
  return available;
}

// Nothing only when both are nothing; otherwise the smaller known figure.
std::optional<uint64_t> Smaller(std::optional<uint64_t> A, std::optional<uint64_t> B) {
  if (!A) return B;
  if (!B) return A;
  return std::min(*A, *B);
}

// One trailing letter, either case, sets the unit: "512M" gives 512 * 1,048,576 bytes; "512MB", ""
// and "-1" raise.
uint64_t ParseMemoryVariable(const std::string& Text) {
  std::string_view digits = Trimmed(Text);
  uint64_t unit = 1;
  if (!digits.empty()) {
    switch (std::toupper(static_cast<unsigned char>(digits.back()))) {
      case 'K': unit = kKiB; break;
      case 'M': unit = kMiB; break;
      case 'G': unit = kGiB; break;
      case 'T': unit = kGiB * 1024; break;
      default: break;
    }
    if (unit != 1) digits.remove_suffix(1);
  }
  const auto value = ParseNumber(digits);
  // Rejects a value whose bytes would pass 2^64-1 once multiplied by the unit.
  if (!value || *value > std::numeric_limits<uint64_t>::max() / unit)
    throw Exception(std::string(kMemoryVariable) +
                    " must be a number of bytes, or of KiB, MiB, GiB or TiB with K, M, G or T "
                    "after it, not \"" + Text + "\"");
  return *value * unit;
}

// One decimal, in GiB from 1 GiB up, else MiB: 1,572,864 bytes gives "1.5 MiB".
std::string Amount(uint64_t Bytes) {
  char text[32];
  if (Bytes >= kGiB)
    std::snprintf(text, sizeof text, "%.1f GiB", double(Bytes) / double(kGiB));
  else
    std::snprintf(text, sizeof text, "%.1f MiB", double(Bytes) / double(kMiB));
  return text;
}

}  // namespace

// Each missing figure is ignored; nothing only when all three are missing.
std::optional<uint64_t> AvailableMemory(const TMemorySources& Sources) {
  return Smaller(SystemAvailable(Sources),
                 Smaller(CgroupAvailable(Sources, kCgroupV2), CgroupAvailable(Sources, kCgroupV1)));
}

// Negative sizes count as 0, and each pixel is 4 bytes: a 2048 x 2048 A for PNG gives 16 MiB * 3 +
// 1 MiB = 49 MiB.
uint64_t MemoryPerJob(int32_t Width, int32_t Height, bool Png) {
  const uint64_t picture = uint64_t(std::max(Width, 0)) * uint64_t(std::max(Height, 0)) * 4;
  return picture * (Png ? 3 : 2) + kMiB;
}

int JobsWithinMemory(int Jobs, uint64_t PerJob, std::optional<uint64_t> Available) {
  if (!Available || PerJob == 0) return Jobs;
  // Dividing before multiplying keeps an Available near 2^64 from overflowing. E.g. 8 GiB
  // available, 49 MiB per job: 6144 / 49 gives 125, then clamped to Jobs.
  const uint64_t fit = *Available / 4 * 3 / PerJob;
  // At least 1 even when no job fits; at most Jobs, or 1 when Jobs is 0 or negative.
  return int(std::clamp<uint64_t>(fit, 1, uint64_t(std::max(Jobs, 1))));
}

int LimitJobsToMemory(int Jobs, uint64_t PerJob, std::ostream& Err, bool ErrIsTerminal,
                      bool Verbose) {
  // When set, the variable replaces the system's figures entirely, cgroup limits included.
  const char* given = std::getenv(kMemoryVariable);
  const std::optional<uint64_t> available =
      given != nullptr ? std::optional(ParseMemoryVariable(given)) : AvailableMemory();
  const int jobs = JobsWithinMemory(Jobs, PerJob, available);
  // Silent unless verbose, or the count shrank and Err is a terminal.
  if (!Verbose && !(ErrIsTerminal && jobs < Jobs)) return jobs;
  std::ostringstream line;
  line << "quorvane-mix: " << jobs << (jobs == 1 ? " job" : " jobs");
  if (jobs < Jobs) line << ", not " << Jobs;
  if (available)
    line << ": " << Amount(*available) << " of memory available, " << Amount(PerJob) << " per job";
  else
    line << " (the memory available is not known)";
  // E.g. "quorvane-mix: 3 jobs, not 8: 2.0 GiB of memory available, 49.0 MiB per job"; flushed so
  // it comes before the run's other output.
  Err << line.str() << '\n' << std::flush;
  return jobs;
}
