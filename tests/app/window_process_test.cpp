// The window program as a process, in an environment cleaned of everything
// but what each case sets: --help and --version answer without a display,
// and without one the program ends with a line of its own, not Qt's abort.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int Status = -1;  // the exit status, or -1 when the program did not exit
  std::string Out;
  std::string Err;
};

std::string Text(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program with Arguments and exactly the Environment given, in a
// folder of its own; a program still running after 30 seconds is killed.
Outcome RunWindow(const std::vector<std::string>& Arguments,
                  const std::vector<std::string>& Environment) {
  const fs::path folder =
      fs::temp_directory_path() / ("window_process_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string out = (folder / "out").string(), err = (folder / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv{const_cast<char*>(QUORVANE)};
  for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : Environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  Outcome outcome;
  if (posix_spawn(&pid, QUORVANE, &actions, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
      outcome.Status = WEXITSTATUS(status);
    } else {
      outcome.Status = 128 + WTERMSIG(status);
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.Out = Text(out);
  outcome.Err = Text(err);
  fs::remove_all(folder);
  return outcome;
}

const std::string kNoDisplay = "quorvane: cannot open a window: no display (DISPLAY is not set)\n";

TEST(WindowProcess, HelpAndVersionNeedNoDisplay) {
  const struct {
    std::vector<std::string> Arguments;
    std::string Out;  // the start of what is printed
  } cases[] = {
      {{"--help"}, "Usage: quorvane [--help | --version]\n"},
      {{"-h"}, "Usage: quorvane [--help | --version]\n"},
      {{"--version"}, "quorvane " QUORVANE_VERSION "\n"},
      {{"-platform", "xcb", "--version", "--help"}, "quorvane " QUORVANE_VERSION "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.front());
    const Outcome outcome = RunWindow(c.Arguments, {});
    EXPECT_EQ(outcome.Status, 0);
    EXPECT_EQ(outcome.Out.substr(0, c.Out.size()), c.Out);
    EXPECT_EQ(outcome.Err, "");
  }
  EXPECT_EQ(RunWindow({"--version"}, {}).Out, "quorvane " QUORVANE_VERSION "\n");
  const std::string help = RunWindow({"--help"}, {}).Out;
  EXPECT_NE(help.find("-h, --help"), std::string::npos) << help;
  EXPECT_NE(help.find("--version"), std::string::npos) << help;
}

// Without a display, or with a platform that cannot start, the program
// says why in one line and ends with status 1.
TEST(WindowProcess, NoWindowWithoutADisplay) {
  const struct {
    std::string Name;
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
    std::string Err;
  } cases[] = {
      {"nothing set", {}, {}, kNoDisplay},
      {"empty DISPLAY", {}, {"DISPLAY="}, kNoDisplay},
      {"X11 without a display", {}, {"QT_QPA_PLATFORM=xcb"}, kNoDisplay},
      {"\"--\" ends the options", {"--", "--help"}, {}, kNoDisplay},
      {"a display that is not there",
       {},
       {"QT_QPA_PLATFORM=xcb", "DISPLAY=:4093"},
       "quorvane: cannot open a window: could not connect to display :4093\n"},
      {"a platform that does not exist",
       {},
       {"QT_QPA_PLATFORM=nonesuch"},
       "quorvane: cannot open a window: Could not find the Qt platform plugin \"nonesuch\"\n"},
      {"the same on the command line",
       {"-platform", "nonesuch"},
       {"DISPLAY=:4093"},
       "quorvane: cannot open a window: Could not find the Qt platform plugin \"nonesuch\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Outcome outcome = RunWindow(c.Arguments, c.Environment);
    EXPECT_EQ(outcome.Status, 1);
    EXPECT_EQ(outcome.Out, "");
    EXPECT_EQ(outcome.Err, c.Err);
  }
}

}  // namespace
