// quorvane-mix as a process: real standard streams, a terminal for the
// progress line, signals in the middle of a run, and what the built program
// writes and says for a fit, a formula text and their mistakes.
#include "app/combination.h"
#include "app/formula_catalogue.h"
#include "app/formula_definitions.h"
#include "app/weightmap.h"
#include "raster/bitmap/bitmap32.h"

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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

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

  struct TRun {
    int status = -1;  // the exit status, or -1 when the tool did not exit
    std::string out, err;
  };

  // Runs the tool to its end, its standard output and error into files.
  TRun Run(const std::vector<std::string>& Arguments) const {
    const int out = open(Path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    MixProcess process(Arguments, "", out, err);
    close(out);
    close(err);
    TRun run;
    if (!process.Started()) return run;
    const int status = process.Wait();
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = Bytes(Path("stdout"));
    run.err = Bytes(Path("stderr"));
    return run;
  }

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

// --fit writes what the library's own calls give: texture B and the
// weightmap each drawn by DrawInto with the filter into a fresh bitmap of
// A's size, then the window's combination of the three.
TEST_F(MixProcessTest, FitWritesTheLibrarysDrawsAndCombination) {
  BuildCosTab();
  const std::string a = WriteTexture("a.bmp", 300, 220);
  const std::string b = WriteTexture("b.bmp", 97, 61);
  const std::string w = WriteTexture("w.bmp", 45, 300);
  const struct {
    std::vector<std::string> weights;
    const char* filter;  // null: none named
    TStretchFilter drawn;
  } cases[] = {
      {{"--formula", "7"}, nullptr, sfLinear},
      {{"--formula", "22"}, "lanczos", sfLanczos},
      {{"--formula-text", "x*y div 200"}, "nearest", sfNearest},
      {{"--weightmap", w}, "cosine", sfCosine},
  };
  for (const auto& k : cases) {
    std::vector<std::string> arguments = {"mix", a, b, "--fit", "-o", Path("fit.bmp")};
    arguments.insert(arguments.end(), k.weights.begin(), k.weights.end());
    if (k.filter != nullptr) arguments.insert(arguments.end(), {"--filter", k.filter});
    const TRun run = Run(arguments);
    ASSERT_EQ(run.status, 0) << k.weights[1] << ": " << run.err;
    EXPECT_EQ(run.err, "");

    TBitmap32 textureA, textureB, weights, fittedB, fittedW, expected, written;
    textureA.ReadPictureFile(a);
    textureB.ReadPictureFile(b);
    if (k.weights[0] == "--weightmap") {
      weights.ReadPictureFile(w);
    } else {
      weights.SetDimensions(WeightmapSize, WeightmapSize);
      if (k.weights[0] == "--formula")
        RenderWeightmap(weights, FormulaEntry(std::stoi(k.weights[1])));
      else
        RenderWeightmap(weights,
                        [](int32_t x, int32_t y) { return std::min(x * y / 200, 255); });
    }
    for (auto [from, to] : {std::pair{&textureB, &fittedB}, std::pair{&weights, &fittedW}}) {
      from->SetStretchFilter(k.drawn);
      to->SetDimensions(textureA.Width(), textureA.Height());
      from->DrawInto(to, to->FullRect());
    }
    Combine(expected, textureA, fittedB, fittedW);
    written.ReadPictureFile(Path("fit.bmp"));
    ASSERT_EQ(written.Width(), 300);
    ASSERT_EQ(written.Height(), 220);
    EXPECT_EQ(std::memcmp(written.PixelData(), expected.PixelData(), 300 * 220 * 4), 0)
        << k.weights[1];
  }
}

// formulas --definitions lists the 24 definitions, the number and a tab
// before each; each given back as --formula-text writes the same file as
// the formula's number does.
TEST_F(MixProcessTest, DefinitionsGivenAsFormulaTextsMixAsTheirFormulas) {
  const TRun listed = Run({"formulas", "--definitions"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  std::istringstream lines(listed.out);
  std::vector<std::string> definitions;
  for (std::string line; std::getline(lines, line);) {
    const std::string number = std::to_string(definitions.size() + 1) + "\t";
    ASSERT_EQ(line.rfind(number, 0), 0u) << line;
    definitions.push_back(line.substr(number.size()));
    EXPECT_EQ(definitions.back(), FormulaDefinition(int32_t(definitions.size())));
  }
  ASSERT_EQ(definitions.size(), 24u);
  EXPECT_EQ(definitions[2], "(x+y) div 2");

  const std::string a = WriteTexture("a.bmp", 280, 260);
  const std::string b = WriteTexture("b.bmp", 256, 256);
  for (int n : {5, 11, 19, 22}) {
    for (const bool fit : {false, true}) {
      std::vector<std::string> byNumber = {"mix", a, b, "--formula", std::to_string(n), "-o",
                                           Path("number.png")};
      std::vector<std::string> byText = {"mix", a, b, "--formula-text", definitions[size_t(n - 1)],
                                         "-o", Path("text.png")};
      if (fit) {
        byNumber.push_back("--fit");
        byText.push_back("--fit");
      }
      ASSERT_EQ(Run(byNumber).status, 0);
      ASSERT_EQ(Run(byText).status, 0);
      EXPECT_EQ(Bytes(Path("text.png")), Bytes(Path("number.png"))) << n << (fit ? " fit" : "");
    }
  }
}

// The weightmap comes from one source; a formula that does not parse is
// shown with a caret under where it went wrong and what was expected there,
// each line named as the tool's other usage errors are. Both exit with 2
// before any picture is read, and nothing is written.
TEST_F(MixProcessTest, WeightmapSourceMistakesAreUsageErrors) {
  const std::string missing = Path("missing.bmp");
  const std::string output = Path("out.bmp");
  const std::string onlyOne =
      " were given: only one of --formula, --formula-text and --weightmap may be given "
      "(see quorvane-mix --help)\n";
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--formula", "3", "--formula-text", "x"},
       "quorvane-mix: --formula and --formula-text" + onlyOne},
      {{"--weightmap", missing, "--formula-text", "x"},
       "quorvane-mix: --formula-text and --weightmap" + onlyOne},
      {{"--formula", "all", "--weightmap", missing, "--formula-text", "y", "--fit"},
       "quorvane-mix: --formula, --formula-text and --weightmap" + onlyOne},
      {{"--formula-text", "min(x,y"},
       "quorvane-mix: min(x,y\n"
       "quorvane-mix:        ^\n"
       "quorvane-mix: expected ')' after the arguments of min, found the end of the formula "
       "(see quorvane-mix --help)\n"},
      {{"--fit", "--formula-text", "x +* 2"},
       "quorvane-mix: x +* 2\n"
       "quorvane-mix:    ^\n"
       "quorvane-mix: expected a number, x, y, cosTab, min, max, abs, clamp or '(', found '*' "
       "(see quorvane-mix --help)\n"},
      {{"--formula-text", "x div 0 + cos[y]"},
       "quorvane-mix: x div 0 + cos[y]\n"
       "quorvane-mix:           ^\n"},
      {{"--formula", "4", "--filter", "linear"},
       "quorvane-mix: --filter chooses how --fit resamples: it needs --fit "
       "(see quorvane-mix --help)\n"},
  };
  for (const auto& k : cases) {
    std::vector<std::string> arguments = {"mix", missing, missing, "-o", output};
    arguments.insert(arguments.end(), k.arguments.begin(), k.arguments.end());
    const TRun run = Run(arguments);
    EXPECT_EQ(run.status, 2) << k.err;
    EXPECT_EQ(run.err.substr(0, k.err.size()), k.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(output));
}

}  // namespace
