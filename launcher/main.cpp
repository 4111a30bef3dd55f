// zemble-interactive: runs the interactive interpreter "ghci" with the zemble
// source preprocessor switched on, passes every user argument through unchanged
// and ends the way the interpreter ended (same exit status, or same signal).
//
// The interpreter is started with posix_spawnp, never through a shell, so the
// user's arguments are not parsed a second time.

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The name the program was invoked under, without its directory part.
std::string program_name(int argc, char** argv) {
  if (argc < 1 || argv[0] == nullptr) return "zemble-interactive";
  std::string_view path = argv[0];
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string help_text(const std::string& prog) {
  std::string text = prog + ": interactive interface to the Zemble compiler\n";
  text += "\n";
  text += "Usage: " + prog + " [--help|-h]\n";
  text += "       " + prog + " [anything-other-than-the-above]\n";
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

// One line on standard error: "PROG: what: system error".
void report(const std::string& prog, const char* what, int err) {
  std::fprintf(stderr, "%s: %s: %s\n", prog.c_str(), what, std::strerror(err));
}

// One more line on standard error after a failure: what to install. It is
// separate from the line of the failure itself, whose form is fixed.
void hint(const std::string& prog, const char* text) {
  std::fprintf(stderr, "%s: hint: %s\n", prog.c_str(), text);
}

void preprocessor_hint(const std::string& prog) {
  hint(prog,
       "the preprocessor zemble-pp that ghci runs is not on PATH; zemble does not "
       "provide it: install it and put its folder on PATH");
}

// Whether an executable file of that name is in a directory of PATH (an empty
// entry is the current directory), as posix_spawnp would search.
bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (true) {
    const std::size_t end = dirs.find(':', start);
    const std::string_view entry =
        std::string_view(dirs).substr(start, end == std::string::npos ? end : end - start);
    // An empty entry of PATH names the current directory.
    std::string file(entry.empty() ? std::string_view(".") : entry);
    file += '/';
    file += name;
    if (access(file.c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

int print_help(const std::string& prog) {
  const std::string text = help_text(prog);
  errno = 0;
  std::size_t written = std::fwrite(text.data(), 1, text.size(), stdout);
  if (written != text.size() || std::fflush(stdout) != 0) {
    report(prog, "cannot write the help text", errno != 0 ? errno : EIO);
    return 1;
  }
  return 0;
}

// Puts the handling of `sig` to `handler` (SIG_DFL or SIG_IGN), keeping the
// previous handling in `old` when asked.
void set_handling(int sig, void (*handler)(int), struct sigaction* old = nullptr) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, old);
}

// Signals whose default action is to ignore the signal or to stop or continue
// the process: raising one of these would not end the launcher.
bool ends_process_by_default(int sig) {
  switch (sig) {
    case SIGCHLD:
    case SIGCONT:
    case SIGURG:
    case SIGWINCH:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
      return false;
    default:
      return true;
  }
}

// Ends the launcher by `sig`, as the interpreter was ended. The signal may have
// been ignored or blocked when the launcher was started, so its default
// handling is restored and it is unblocked before it is raised. Should the
// process survive anyway, the shell convention 128+n is the exit status.
[[noreturn]] void die_by_signal(int sig) {
  if (ends_process_by_default(sig)) {
    set_handling(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
  }
  std::_Exit(128 + sig);
}

// Starts the interpreter and waits for it. Returns the child's wait status, or
// nothing after reporting why the child could not be started or waited for.
std::optional<int> run_interpreter(const std::string& prog, int argc, char** argv) {
  static char ghci[] = "ghci";
  static char flag_f[] = "-F";
  static char flag_pgmf[] = "-pgmF";
  static char preprocessor[] = "zemble-pp";
  std::vector<char*> child_argv = {ghci, flag_f, flag_pgmf, preprocessor};
  for (int i = 1; i < argc; ++i) child_argv.push_back(argv[i]);
  child_argv.push_back(nullptr);

  // The terminal's interrupt and quit go to the interpreter only: the launcher
  // ignores them from before the child exists until it has ended, and the
  // child starts with their default handling. SIGCHLD is put to its default
  // too, because an inherited "ignore" would make the kernel reap the child
  // and its status would be lost.
  struct sigaction old_int {};
  struct sigaction old_quit {};
  struct sigaction old_chld {};
  set_handling(SIGINT, SIG_IGN, &old_int);
  set_handling(SIGQUIT, SIG_IGN, &old_quit);
  set_handling(SIGCHLD, SIG_DFL, &old_chld);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  // ghci runs the preprocessor on every source it loads: say before it starts
  // that it is missing, and start ghci all the same (it may load nothing).
  const bool preprocessor_found = on_path("zemble-pp");
  if (!preprocessor_found && on_path("ghci")) preprocessor_hint(prog);

  pid_t pid = 0;
  int err = posix_spawnp(&pid, "ghci", nullptr, &attr, child_argv.data(), environ);
  posix_spawnattr_destroy(&attr);

  std::optional<int> status;
  if (err != 0) {
    report(prog, "cannot start ghci", err);
    hint(prog,
         "ghci is the interactive interpreter of the Haskell compiler ghc, which zemble "
         "does not provide; install it (on Debian: apt-get install ghc) and put it on "
         "PATH");
    if (!preprocessor_found) preprocessor_hint(prog);
  } else {
    int wstatus = 0;
    pid_t got;
    do {
      got = waitpid(pid, &wstatus, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
      report(prog, "cannot wait for ghci", errno);
    else
      status = wstatus;
  }

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigaction(SIGCHLD, &old_chld, nullptr);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string prog = program_name(argc, argv);
  if (argc >= 2) {
    std::string_view first = argv[1];
    if (first == "--help" || first == "-h") return print_help(prog);
  }

  std::optional<int> status = run_interpreter(prog, argc, argv);
  if (!status) return 1;
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  int sig = WTERMSIG(*status);
  // An interpreter ended by the terminal's interrupt or quit ends the launcher
  // as a Ctrl-C of its own would.
  if (sig == SIGINT || sig == SIGQUIT) sig = SIGINT;
  die_by_signal(sig);
}
