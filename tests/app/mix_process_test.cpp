// quorvane-mix as a process: real standard streams, a terminal for the
// progress line, and signals in the middle of a run.
#include "raster/bitmap/bitmap32.h"
#include "support/fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;

extern char** environ;

namespace {

std::string Bytes(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A started quorvane-mix whose standard input is Input (a file, or nothing)
// and whose standard output and error go to the given descriptors.
class MixProcess {
public:
  MixProcess(const std::vector<std::string>& Arguments, const std::string& Input, int Out, int Err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, Input.empty() ? "/dev/null" : Input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, Out, 1);
    posix_spawn_file_actions_adddup2(&actions, Err, 2);
    // Whatever the test runner ignores or blocks, the tool starts with the
    // usual dispositions.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGXFSZ}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv{const_cast<char*>(QUORVANE_MIX)};
    for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    started_ = posix_spawn(&pid_, QUORVANE_MIX, &actions, &attributes, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }

  bool Started() const { return started_; }
  pid_t Pid() const { return pid_; }

  // The wait status.
  int Wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  }

private:
  pid_t pid_ = -1;
  bool started_ = false;
};

// Everything readable from Fd until its other end is closed (or, for a
// terminal, until the last process holding it has gone).
std::string ReadAll(int Fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(Fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // EIO: the terminal's last writer has gone
    }
    text.append(chunk, size_t(n));
  }
  return text;
}

class MixProcessTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("mix_process_test_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Path(const std::string& Name) const { return (dir / Name).string(); }

  std::string WriteTexture(const std::string& Name, int W, int H) const {
    TBitmap32 b;
    b.SetDimensions(W, H);
    for (int i = 0; i < W * H; ++i) b.PixelData()[i] = uint32_t(i) * 2654435761u;
    b.WritePictureFile(Path(Name));
    return Path(Name);
  }

  // The names in Folder that are no finished formula file.
  static std::vector<std::string> Leftovers(const fs::path& Folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder)) {
      const std::string name = entry.path().filename().string();
      if (name.size() != 6 || name.substr(2) != ".bmp") names.push_back(name);
    }
    return names;
  }

  fs::path dir;
};

TEST_F(MixProcessTest, DashIsStandardInputAndOutput) {
  const std::string a = WriteTexture("a.bmp", 40, 30);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  MixProcess process({"convert", "-", "-"}, a, out[1], out[1]);
  close(out[1]);
  ASSERT_TRUE(process.Started());
  const std::string written = ReadAll(out[0]);
  close(out[0]);
  const int status = process.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << written;
  EXPECT_TRUE(written == Bytes(a)) << written.size() << " bytes";
}

// A terminal on standard error shows done/total; a pipe shows nothing.
TEST_F(MixProcessTest, ProgressOnlyOnATerminal) {
  const std::string a = WriteTexture("a.bmp", 64, 64);
  const std::string b = WriteTexture("b.bmp", 64, 64);
  const std::vector<std::string> all = {"mix", a, b, "--formula", "all", "--jobs", "2", "-o"};

  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  std::vector<std::string> arguments = all;
  arguments.push_back(Path("shown"));
  MixProcess shown(arguments, "", side, side);
  close(side);
  ASSERT_TRUE(shown.Started());
  const std::string progress = ReadAll(terminal);
  close(terminal);
  EXPECT_EQ(shown.Wait(), 0);
  EXPECT_NE(progress.find("quorvane-mix: 0/24"), std::string::npos) << progress;
  EXPECT_NE(progress.find("\rquorvane-mix: 12/24"), std::string::npos) << progress;
  EXPECT_NE(progress.find("\rquorvane-mix: 24/24"), std::string::npos) << progress;
  EXPECT_EQ(progress.find("25/24"), std::string::npos) << progress;

  int err[2];
  ASSERT_EQ(pipe(err), 0);
  arguments = all;
  arguments.push_back(Path("quiet"));
  MixProcess quiet(arguments, "", err[1], err[1]);
  close(err[1]);
  ASSERT_TRUE(quiet.Started());
  const std::string nothing = ReadAll(err[0]);
  close(err[0]);
  EXPECT_EQ(quiet.Wait(), 0);
  EXPECT_EQ(nothing, "");
  EXPECT_EQ(Leftovers(Path("quiet")), std::vector<std::string>{});
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("quiet")), fs::directory_iterator()), 24);
}

// Interrupted while it writes, the tool removes its temporary files and
// exits with 128 + the signal's number; what it finished stays whole.
TEST_F(MixProcessTest, SignalsRemoveTheTemporaryFiles) {
  const std::string a = WriteTexture("a.bmp", 2000, 2000);
  const std::string b = WriteTexture("b.bmp", 256, 256);
  for (const auto& [signal, code] :
       {std::pair{SIGHUP, 129}, std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    const fs::path folder = Path("out" + std::to_string(signal));
    fs::create_directories(folder);
    const int null = open("/dev/null", O_WRONLY);
    MixProcess process({"mix", a, b, "--formula", "all", "-o", folder.string()}, "", null, null);
    close(null);
    ASSERT_TRUE(process.Started());
    // Wait for a temporary file: the tool is writing.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Leftovers(folder).empty() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_FALSE(Leftovers(folder).empty()) << "no temporary file was seen";
    kill(process.Pid(), signal);
    const int status = process.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << signal;
    EXPECT_EQ(WEXITSTATUS(status), code);
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{}) << "signal " << signal;
    size_t finished = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(fs::file_size(entry.path()), 54u + 2000u * 2000u * 4u) << entry.path();
      ++finished;
    }
    EXPECT_LT(finished, 24u) << "the run ended before the signal";
  }
}

// Under a file size limit (ulimit -f 64) the tool does not die by SIGXFSZ:
// the write fails with the system's reason, the old file stays as it was and
// no temporary is left, for one file and for the jobs of --formula all.
TEST_F(MixProcessTest, AFileSizeLimitIsAWriteErrorWithItsReason) {
  const std::string a = WriteTexture("a.bmp", 256, 256);
  const std::string b = WriteTexture("b.bmp", 256, 256);
  const std::string kept = Path("kept.bmp");
  std::ofstream(kept) << "the user's old file";
  fs::create_directories(Path("all"));
  struct Case {
    std::vector<std::string> Arguments;
    std::string Shown;
  };
  for (const Case& c : {Case{{"convert", a, kept}, kept},
                        Case{{"mix", a, b, "--formula", "all", "-j", "2", "-o", Path("all")},
                             Path("all/")}}) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit small{64 * 1024, limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    MixProcess process(c.Arguments, "", err[1], err[1]);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    close(err[1]);
    ASSERT_TRUE(process.Started());
    const std::string message = ReadAll(err[0]);
    close(err[0]);
    const int status = process.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(message.starts_with("quorvane-mix: " + c.Shown)) << message;
    EXPECT_TRUE(message.ends_with(": Stream write error: File too large\n")) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
  EXPECT_EQ(Bytes(kept), "the user's old file");
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("all")), fs::directory_iterator()), 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 4);
}

// On a terminal the tool says when it runs fewer jobs than asked for want of
// memory (here a made-up figure); through a pipe it says nothing.
TEST_F(MixProcessTest, FewerJobsAreShownOnATerminal) {
  const std::string a = WriteTexture("a.bmp", 512, 512);
  const std::string b = WriteTexture("b.bmp", 64, 64);
  setenv("QUORVANE_MIX_MEMORY", "8M", 1);
  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  MixProcess shown({"mix", a, b, "--formula", "all", "-j", "16", "-o", Path("shown")}, "", side, side);
  close(side);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  MixProcess quiet({"mix", a, b, "--formula", "all", "-j", "16", "-o", Path("quiet")}, "", err[1],
                   err[1]);
  close(err[1]);
  unsetenv("QUORVANE_MIX_MEMORY");
  ASSERT_TRUE(shown.Started() && quiet.Started());
  const std::string onTerminal = ReadAll(terminal);
  close(terminal);
  const std::string onPipe = ReadAll(err[0]);
  close(err[0]);
  EXPECT_EQ(shown.Wait(), 0);
  EXPECT_EQ(quiet.Wait(), 0);
  // A job for a 512 x 512 texture A holds 3 MiB; 3/4 of 8 MiB hold two.
  EXPECT_TRUE(onTerminal.starts_with(
      "quorvane-mix: 2 jobs, not 16: 8.0 MiB of memory available, 3.0 MiB per job\r\n"))
      << onTerminal;
  EXPECT_NE(onTerminal.find("\rquorvane-mix: 24/24"), std::string::npos) << onTerminal;
  EXPECT_EQ(onPipe, "");
}

// A picture's bytes are refused on a terminal, with what to do instead;
// nothing reaches the terminal and nothing is read.
TEST_F(MixProcessTest, PicturesAreNotWrittenToATerminal) {
  const std::string a = WriteTexture("a.bmp", 16, 16);
  for (const auto& [arguments, hint] :
       {std::pair<std::vector<std::string>, std::string>{{"convert", a, "-"}, "name an output file"},
        std::pair<std::vector<std::string>, std::string>{{"mix", a, a, "--formula", "1", "-o", "-"},
                                                         "use -o FILE"}}) {
    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    MixProcess process(arguments, "", side, err[1]);
    close(side);
    close(err[1]);
    ASSERT_TRUE(process.Started());
    const std::string message = ReadAll(err[0]);
    close(err[0]);
    const std::string shown = ReadAll(terminal);
    close(terminal);
    const int status = process.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(message, "quorvane-mix: refusing to write a picture to a terminal; redirect standard output or " +
                           hint + "\n");
    EXPECT_EQ(shown, "");
  }
}

// On a terminal a single mix of a large texture names its steps on one line,
// never wider than 79 columns (a long file name is cut short from the left),
// and clears it when done.
TEST_F(MixProcessTest, ALargeMixShowsItsStepsOnATerminal) {
  const std::string a = WriteTexture("a.bmp", 2048, 2048);
  const std::string b = WriteTexture("b.bmp", 64, 64);
  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  MixProcess process({"mix", a, b, "--formula", "4", "-o", Path("out.bmp")}, "", side, side);
  close(side);
  ASSERT_TRUE(process.Started());
  const std::string shown = ReadAll(terminal);
  close(terminal);
  EXPECT_EQ(process.Wait(), 0);
  // The texts one after the other, each after a carriage return.
  std::vector<std::string> texts;
  for (size_t at = shown.find('\r'); at != std::string::npos;) {
    const size_t next = shown.find('\r', at + 1);
    std::string text = shown.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\b')) text.pop_back();
    if (!text.empty()) texts.push_back(text);
    at = next;
  }
  const std::string steps[][2] = {{"reading ", "/a.bmp"}, {"reading ", "/b.bmp"}, {"mixing", ""}, {"writing ", "/out.bmp"}};
  ASSERT_EQ(texts.size(), std::size(steps)) << shown;
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_TRUE(texts[i].starts_with("quorvane-mix: " + steps[i][0])) << texts[i];
    EXPECT_TRUE(texts[i].ends_with(steps[i][1])) << texts[i];
    EXPECT_LE(texts[i].size(), 79u) << texts[i];
  }
  EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
  EXPECT_TRUE(shown.ends_with("\r")) << "the line is cleared: " << shown;
}

// Ctrl+C in the middle of --formula all ends the progress line before the
// program ends, so that the shell's prompt starts on a line of its own.
TEST_F(MixProcessTest, AnInterruptEndsTheProgressLine) {
  const std::string a = WriteTexture("a.bmp", 1024, 1024);
  const std::string b = WriteTexture("b.bmp", 64, 64);
  int terminal = -1, side = -1;
  ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
  MixProcess process({"mix", a, b, "--formula", "all", "-j", "1", "-o", Path("all")}, "", side, side);
  close(side);
  ASSERT_TRUE(process.Started());
  // Read until the count has moved on from 0, then interrupt.
  std::string shown;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (shown.find("/24") == std::string::npos || shown.find("quorvane-mix: 0/24") == shown.rfind("quorvane-mix: ")) {
    pollfd ready{terminal, POLLIN, 0};
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "no progress seen: " << shown;
    if (poll(&ready, 1, 100) <= 0) continue;
    char chunk[256];
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    ASSERT_GT(n, 0) << "the run ended before the interrupt: " << shown;
    shown.append(chunk, size_t(n));
  }
  kill(process.Pid(), SIGINT);
  shown += ReadAll(terminal);
  close(terminal);
  const int status = process.Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // The terminal turns the newline into "\r\n".
  EXPECT_TRUE(std::regex_search(shown, std::regex("quorvane-mix: [0-9]+/24\r\n$"))) << shown;
}

// What libtiff, under Qt's TIFF plugin, says of a file reaches standard
// error only inside the program's one line.
TEST_F(MixProcessTest, LibraryMessagesStayInsideTheOneLine) {
  const auto tiff = TiffWithUnknownTag();
  const std::string tagged = Path("tag.tif"), cut = Path("cut.tif");
  std::ofstream(tagged, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), 10);
  for (const auto& [input, exit, start] :
       {std::tuple<std::string, int, std::string>{
            tagged, 0,
            "quorvane-mix: warning: " + tagged + ": TIFFReadDirectory: Unknown field with tag 50000 (0xc350) "
                                                 "encountered\n"},
        std::tuple<std::string, int, std::string>{cut, 1,
                                                  "quorvane-mix: " + cut + ": The TIFF picture cannot be read: "}}) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    MixProcess process({"convert", input, Path("out.bmp")}, "", err[1], err[1]);
    close(err[1]);
    ASSERT_TRUE(process.Started());
    const std::string message = ReadAll(err[0]);
    close(err[0]);
    const int status = process.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), exit) << message;
    EXPECT_TRUE(message.starts_with(start)) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  }
}

}  // namespace
