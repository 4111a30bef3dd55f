// Tests of zemble-interactive. The interpreter is replaced by the stub script
// tests/data/launcher/ghci, copied into a fresh directory that is the only
// entry of PATH; the stub records its arguments and ends as told (see the
// script). The launcher runs in its own process group so that a test can
// signal it together with its child without hitting the test program.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kLauncher = std::string(ZEMBLE_BIN_DIR) + "/zemble-interactive";

// The help text for program name p, written out independently of the
// launcher so that any drift in the program's text shows up.
std::string help_for(const std::string& p) {
  std::string text = p + ": interactive interface to the Zemble compiler\n";
  text += "\n";
  text += "Usage: " + p + " [--help|-h]\n";
  text += "       " + p + " [anything-other-than-the-above]\n";
  text +=
      "\n"
      "Options:\n"
      "   (no parameters)          : bitterly complain\n"
      "   --help, -h               : print this message\n"
      "   any-other-than-the-above : passed on to ghci\n"
      "\n"
      "This compiler is a wrapper around ghci.\n"
      "Its usage is therefore exactly the same as that of ghci.\n"
      "Try `ghci --help' for more information.\n";
  return text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// How a process ended, in words, so that a mismatch reads well.
std::string exited(int status) { return "exit " + std::to_string(status); }
std::string killed_by(int sig) {
  return "killed by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
}
std::string ending(int wstatus) {
  if (WIFEXITED(wstatus)) return exited(WEXITSTATUS(wstatus));
  if (WIFSIGNALED(wstatus)) return killed_by(WTERMSIG(wstatus));
  return "neither exited nor killed";
}

// How to start the launcher.
struct Launch {
  std::string exe = kLauncher;    // the file executed
  std::string argv0 = kLauncher;  // the name it is invoked under
  std::vector<std::string> args;
  std::vector<std::string> env;  // added to the environment the fixture sets up
  std::string path;              // PATH; the stub's directory when empty
  std::vector<int> ignored;      // signals ignored and blocked at the start
  std::string stdout_file;       // standard output; a file of the fixture when empty
};

struct Outcome {
  int wstatus = 0;
  std::string out;
  std::string err;
};

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zemble-launcher-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    dir_ = pattern;
    fs::create_directory(stub_dir());
    fs::copy_file(fs::path(ZEMBLE_TEST_DATA) / "launcher" / "ghci", stub_dir() / "ghci");
    fs::permissions(stub_dir() / "ghci", fs::perms(0755));
    fs::copy_file(fs::path(ZEMBLE_TEST_DATA) / "launcher" / "zemble-pp",
                  stub_dir() / "zemble-pp");
    fs::permissions(stub_dir() / "zemble-pp", fs::perms(0755));
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path stub_dir() const { return dir_ / "bin"; }
  fs::path args_file() const { return dir_ / "args"; }

  pid_t start(const Launch& launch) {
    std::vector<std::string> argv_text = {launch.argv0};
    argv_text.insert(argv_text.end(), launch.args.begin(), launch.args.end());
    std::vector<std::string> env_text = {
        "PATH=" + (launch.path.empty() ? stub_dir().string() : launch.path),
        "ZEMBLE_STUB_ARGS=" + args_file().string()};
    env_text.insert(env_text.end(), launch.env.begin(), launch.env.end());
    std::vector<char*> argv = pointers(argv_text);
    std::vector<char*> envp = pointers(env_text);

    std::string out_file =
        launch.stdout_file.empty() ? (dir_ / "out").string() : launch.stdout_file;
    int in_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err_fd =
        open((dir_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_TRUE(in_fd >= 0 && out_fd >= 0 && err_fd >= 0) << std::strerror(errno);

    sigset_t blocked;
    sigemptyset(&blocked);
    for (int sig : launch.ignored) sigaddset(&blocked, sig);

    // Only async-signal-safe calls between fork and exec.
    pid_t pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      dup2(in_fd, 0);
      dup2(out_fd, 1);
      dup2(err_fd, 2);
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      for (int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) signal(sig, SIG_DFL);
      for (int sig : launch.ignored) signal(sig, SIG_IGN);
      sigprocmask(SIG_SETMASK, &blocked, nullptr);
      execve(launch.exe.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    EXPECT_GT(pid, 0) << std::strerror(errno);
    close(in_fd);
    close(out_fd);
    close(err_fd);
    return pid;
  }

  Outcome finish(pid_t pid) {
    Outcome outcome;
    pid_t got;
    do {
      got = waitpid(pid, &outcome.wstatus, 0);
    } while (got < 0 && errno == EINTR);
    EXPECT_EQ(got, pid) << std::strerror(errno);
    outcome.out = read_file(dir_ / "out");
    outcome.err = read_file(dir_ / "err");
    return outcome;
  }

  Outcome run(const Launch& launch) { return finish(start(launch)); }

  fs::path dir_;

 private:
  static std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
  }
};

TEST_F(LauncherTest, HelpIsPrintedUnderTheInvokedNameAndGhciIsNotStarted) {
  fs::create_directory(dir_ / "links");
  fs::path same_name = dir_ / "links" / "zemble-interactive";
  fs::path other_name = dir_ / "links" / "zi";
  fs::create_symlink(kLauncher, same_name);
  fs::create_symlink(kLauncher, other_name);

  struct Case {
    std::string exe;
    std::string argv0;
    std::vector<std::string> args;
    std::string name;
  };
  const Case cases[] = {
      {kLauncher, kLauncher, {"-h"}, "zemble-interactive"},
      {kLauncher, kLauncher, {"--help"}, "zemble-interactive"},
      {kLauncher, kLauncher, {"--help", "later", "-x"}, "zemble-interactive"},
      {kLauncher, kLauncher, {"-h", "--help=x"}, "zemble-interactive"},
      {same_name, same_name, {"--help"}, "zemble-interactive"},
      {other_name, other_name, {"-h"}, "zi"},
      {kLauncher, "bare-name", {"-h"}, "bare-name"},
      {kLauncher, "/some/where/../named", {"--help"}, "named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 + " " + c.args[0]);
    fs::remove(args_file());
    Launch launch;
    launch.exe = c.exe;
    launch.argv0 = c.argv0;
    launch.args = c.args;
    Outcome o = run(launch);
    EXPECT_EQ(ending(o.wstatus), exited(0));
    EXPECT_EQ(o.out, help_for(c.name));
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(fs::exists(args_file())) << "ghci was started";
  }
}

TEST_F(LauncherTest, HelpThatCannotBeWrittenIsAnError) {
  Launch launch;
  launch.args = {"--help"};
  launch.stdout_file = "/dev/full";
  Outcome o = run(launch);
  EXPECT_EQ(ending(o.wstatus), exited(1));
  EXPECT_EQ(o.err.rfind("zemble-interactive: ", 0), 0u) << o.err;
  EXPECT_EQ(lines_of(o.err).size(), 1u) << o.err;
}

TEST_F(LauncherTest, ArgumentsArePassedToGhciUnchanged) {
  const std::vector<std::string> cases[] = {
      {},
      {"Main.hs"},
      {"a b", "", "*", "$HOME", "'single'", "\"double\"", "`cmd`", ";", "|", "&", "\\"},
      {"-v", "--help"},
      {"-i", "-h"},
      {"-help"},
      {"--HELP"},
      {"-H"},
      {"--help=x"},
      {"--help "},
      {"---help"},
      {"-hh"},
      {"-F", "-pgmF", "zemble-pp"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    fs::remove(args_file());
    Launch launch;
    launch.args = args;
    Outcome o = run(launch);
    std::vector<std::string> expected = {"-F", "-pgmF", "zemble-pp"};
    expected.insert(expected.end(), args.begin(), args.end());
    EXPECT_EQ(lines_of(read_file(args_file())), expected);
    EXPECT_EQ(ending(o.wstatus), exited(0));
    // ghci writes to the launcher's own standard output.
    EXPECT_EQ(o.out, "ghci stub\n");
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(LauncherTest, ExitStatusOfGhciIsPassedOn) {
  struct Case {
    int status;
    std::vector<int> ignored;
  };
  const Case cases[] = {
      {0, {}},
      {3, {}},
      {255, {}},
      {130, {}},
      // An inherited "ignore" of SIGCHLD would let the kernel reap ghci.
      {3, {SIGCHLD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Launch launch;
    launch.env = {"ZEMBLE_STUB_STATUS=" + std::to_string(c.status)};
    launch.ignored = c.ignored;
    Outcome o = run(launch);
    EXPECT_EQ(ending(o.wstatus), exited(c.status));
    EXPECT_EQ(o.err, "");
  }
}

TEST_F(LauncherTest, SignalThatEndsGhciEndsTheLauncher) {
  struct Case {
    const char* name;  // as the stub takes it
    std::vector<int> ignored;
    int expected;
  };
  const Case cases[] = {
      {"TERM", {}, SIGTERM},
      {"QUIT", {}, SIGINT},
      {"INT", {}, SIGINT},
      {"HUP", {}, SIGHUP},
      {"KILL", {}, SIGKILL},
      // Signals ignored and blocked when the launcher starts must not keep it
      // alive when it passes them on.
      {"TERM", {SIGTERM}, SIGTERM},
      {"INT", {SIGINT}, SIGINT},
      {"QUIT", {SIGINT, SIGQUIT}, SIGINT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.ignored.size()) +
                 " signals ignored at the start");
    Launch launch;
    launch.env = {std::string("ZEMBLE_STUB_SIGNAL=") + c.name};
    launch.ignored = c.ignored;
    Outcome o = run(launch);
    EXPECT_EQ(ending(o.wstatus), killed_by(c.expected));
    EXPECT_EQ(o.err, "");
  }
}

// Opens the write end of the stub's named pipe, which succeeds once the stub
// has opened the read end. Gives up (returns -1) when the launcher has ended.
int open_when_stub_reads(const fs::path& fifo, pid_t launcher) {
  for (;;) {
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) return fd;
    siginfo_t info{};
    if (waitid(P_PID, launcher, &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0)
      return -1;
    timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

TEST_F(LauncherTest, InterruptAndQuitWhileGhciRunsReachGhciOnly) {
  struct Case {
    bool whole_group;  // as the terminal does; else the launcher alone
    int sig;
    std::string expected;
  };
  const Case cases[] = {
      {false, SIGINT, exited(7)},
      {false, SIGQUIT, exited(7)},
      {true, SIGINT, killed_by(SIGINT)},
      {true, SIGQUIT, killed_by(SIGINT)},
  };
  const fs::path fifo = dir_ / "fifo";
  const fs::path sigign = dir_ / "sigign";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.whole_group ? " to the group" : ""));
    fs::remove(sigign);
    Launch launch;
    launch.env = {"ZEMBLE_STUB_STATUS=7", "ZEMBLE_STUB_FIFO=" + fifo.string(),
                  "ZEMBLE_STUB_SIGIGN=" + sigign.string()};
    pid_t pid = start(launch);
    int fd = open_when_stub_reads(fifo, pid);
    EXPECT_GE(fd, 0) << "ghci did not start";
    ASSERT_EQ(kill(c.whole_group ? -pid : pid, c.sig), 0) << std::strerror(errno);
    if (fd >= 0) close(fd);  // the stub reads end of file and goes on
    Outcome o = finish(pid);
    EXPECT_EQ(ending(o.wstatus), c.expected);

    // ghci started with the default handling of both signals.
    unsigned long long ignored_mask = std::stoull(read_file(sigign), nullptr, 16);
    EXPECT_EQ(ignored_mask & (1ULL << (SIGINT - 1)), 0u);
    EXPECT_EQ(ignored_mask & (1ULL << (SIGQUIT - 1)), 0u);
  }
}

// The failure itself is one line in the fixed form; the hints that follow
// name what to install: ghci, and the preprocessor when it is missing too.
TEST_F(LauncherTest, GhciThatCannotBeStartedIsReportedWithWhatToInstall) {
  fs::create_directory(dir_ / "empty");
  fs::create_directory(dir_ / "noexec");
  std::ofstream(dir_ / "noexec" / "ghci") << "#!/bin/sh\nexit 0\n";
  fs::permissions(dir_ / "noexec" / "ghci", fs::perms(0644));
  fs::create_directory(dir_ / "pp-only");
  fs::copy_file(stub_dir() / "zemble-pp", dir_ / "pp-only" / "zemble-pp");

  const std::string ghci_hint =
      "zemble-interactive: hint: ghci is the interactive interpreter of the Haskell "
      "compiler ghc, which zemble does not provide; install it (on Debian: apt-get "
      "install "
      "ghc) and put it on PATH";
  const std::string pp_hint =
      "zemble-interactive: hint: the preprocessor zemble-pp that ghci runs is not on "
      "PATH; zemble does not provide it: install it and put its folder on PATH";
  struct Case {
    fs::path path;
    std::string argv0;
    std::string prefix;
    std::vector<std::string> hints;
  };
  const Case cases[] = {
      {dir_ / "empty", kLauncher, "zemble-interactive: ", {ghci_hint, pp_hint}},
      {dir_ / "noexec", kLauncher, "zemble-interactive: ", {ghci_hint, pp_hint}},
      {dir_ / "pp-only", kLauncher, "zemble-interactive: ", {ghci_hint}},
      {dir_ / "empty",
       "/x/other-name",
       "other-name: ",
       {"other-name: hint: ghci" + ghci_hint.substr(ghci_hint.find(" is the")),
        "other-name: hint: the" + pp_hint.substr(pp_hint.find(" preprocessor"))}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + c.argv0);
    Launch launch;
    launch.argv0 = c.argv0;
    launch.args = {"x"};
    launch.path = c.path.string();
    Outcome o = run(launch);
    EXPECT_EQ(ending(o.wstatus), exited(1));
    EXPECT_EQ(o.out, "");
    const std::vector<std::string> lines = lines_of(o.err);
    ASSERT_EQ(lines.size(), 1 + c.hints.size()) << o.err;
    EXPECT_EQ(lines[0].rfind(c.prefix + "cannot start ghci: ", 0), 0u) << o.err;
    EXPECT_GT(lines[0].size(), (c.prefix + "cannot start ghci: ").size())
        << "no description";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), c.hints);
    EXPECT_EQ(o.err.back(), '\n');
  }
}

// Without the preprocessor on PATH, a hint says so before ghci starts; ghci
// is started all the same and its exit status passed on.
TEST_F(LauncherTest, MissingPreprocessorIsNamedAndGhciStillStarts) {
  fs::remove(stub_dir() / "zemble-pp");
  Launch launch;
  launch.args = {"a.hs"};
  Outcome o = run(launch);
  EXPECT_EQ(ending(o.wstatus), exited(0));
  EXPECT_EQ(o.out, "ghci stub\n");
  EXPECT_EQ(
      o.err,
      "zemble-interactive: hint: the preprocessor zemble-pp that ghci runs is not on "
      "PATH; zemble does not provide it: install it and put its folder on PATH\n");
  EXPECT_EQ(lines_of(read_file(args_file())),
            (std::vector<std::string>{"-F", "-pgmF", "zemble-pp", "a.hs"}));
}

}  // namespace
