/*
 * Writes a document as PDF to a new temporary file, opens that file in an outside viewer and waits
 * for the viewer to exit before deleting the file. The viewer command comes from
 * ZEMBLE_PDF_VIEWER, split on spaces and tabs, or else from the first program of a fixed list that
 * is found on PATH; the file's path is always added as the last argument. If writing or viewing
 * fails, the file is left in place and its path is added to the error, so the user can still open
 * it.
 */
#include "zemble/render/preview.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zemble/core/circuit.hpp"
#include "zemble/render/pdf.hpp"

// Passed to posix_spawnp, so the viewer inherits this process's environment.
extern char** environ;

namespace zemble::render {

namespace {

// Viewers that stay open until the user closes them, in order of preference.
constexpr const char* known_viewers[] = {"evince",   "okular", "zathura", "atril",
                                         "qpdfview", "mupdf",  "xpdf"};

// The words of s between separator characters; empty words are kept only
// when asked for (an empty entry of PATH is the current directory).
std::vector<std::string> split(std::string_view s, std::string_view separators,
                               bool keep_empty) {
  std::vector<std::string> words;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last word is also emitted. For example, "a::b"
  // split on ":" gives "a", "", "b" with keep_empty, and "a", "b" without it.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && separators.find(s[i]) == std::string_view::npos) continue;
    if (keep_empty || i > start) words.emplace_back(s.substr(start, i - start));
    start = i + 1;
  }
  return words;
}

// Whether an executable of that name is in a directory of PATH.
bool on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  // When PATH is unset, this default list is searched instead.
  for (const std::string& dir :
       split(path ? path : "/usr/local/bin:/usr/bin:/bin", ":", true)) {
    std::string file = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st;
    // The file must be a regular file that this user may execute, so a directory with a viewer's
    // name does not count.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(file.c_str(), X_OK) == 0) {
      return true;
    }
  }
  return false;
}

std::string errno_text(int e) { return std::strerror(e); }

// The temporary directory: TMPDIR when set and not empty, else /tmp.
std::string temp_dir() {
  const char* t = std::getenv("TMPDIR");
  // Trailing slashes are removed so that adding "/name" gives a single slash: "/tmp/" becomes
  // "/tmp". A lone "/" is kept as it is.
  std::string dir = t && *t ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // An interrupted write is retried. A write of zero bytes sets no errno, so it is reported as
    // EIO.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw Error("preview: writing the PDF file failed: " +
                  errno_text(n < 0 ? errno : EIO));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void system_pdf_viewer(double zoom, const std::string& path) {
  const char* env = std::getenv("ZEMBLE_PDF_VIEWER");
  // The variable is split on whitespace with no quoting, so a command word cannot contain a space.
  // An unset or blank variable falls back to the known viewers.
  std::vector<std::string> argv = split(env ? env : "", " \t", false);
  if (argv.empty()) {
    for (const char* name : known_viewers) {
      if (!on_path(name)) continue;
      argv.push_back(name);
      // Only xpdf receives the zoom, as "-z" with a rounded whole number. Every other viewer is
      // started without it.
      if (std::string_view(name) == "xpdf" && std::isfinite(zoom) && zoom > 0) {
        argv.push_back("-z");
        argv.push_back(std::to_string(static_cast<long>(std::lround(zoom))));
      }
      break;
    }
    if (argv.empty()) {
      std::string names;
      for (const char* name : known_viewers)
        names += std::string(names.empty() ? "" : ", ") + name;
      throw Error(
          "no PDF viewer found: set ZEMBLE_PDF_VIEWER to the command of one (none of " +
          names + " is on PATH)");
    }
  }
  // A path that starts with "-" would read as an option.
  argv.push_back(path.starts_with('-') ? "./" + path : path);
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid;
  // posix_spawnp searches PATH for args[0]. It returns the error number directly instead of
  // setting errno.
  int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (rc != 0) {
    throw Error("cannot start the PDF viewer " + argv[0] + ": " + errno_text(rc));
  }
  int status = 0;
  // This blocks until the viewer exits, retrying when a signal interrupts the wait. Because of
  // this, the file is deleted only after viewing ends.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      throw Error("lost the PDF viewer " + argv[0] + ": " + errno_text(errno));
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    throw Error("the PDF viewer " + argv[0] + " exited with status " +
                std::to_string(WEXITSTATUS(status)));
  }
  if (WIFSIGNALED(status)) {
    throw Error("the PDF viewer " + argv[0] + " was killed by signal " +
                std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) +
                ")");
  }
}

void preview_document_custom(const Custom& custom, const Document& document) {
  std::string dir = temp_dir();
  // mkstemps fills in the six X's and leaves the 4-character ".pdf" suffix that the last argument
  // counts.
  std::string name = dir + "/ZembleXXXXXX.pdf";
  // mkstemps creates the file new (O_EXCL), readable and writable by its
  // owner only.
  int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) {
    throw Error("preview: cannot create a temporary file in " + dir + ": " +
                errno_text(errno));
  }
  // Builds the error that is thrown when the file must stay, naming the file's path.
  auto kept = [&](const Error& e) {
    return Error(std::string(e.what()) + " (the preview file " + name + " is kept)");
  };
  try {
    // document_to_pdf can throw, so the descriptor is closed before the error is thrown again.
    write_all(fd, document_to_pdf(custom, document));
  } catch (const Error& e) {
    ::close(fd);
    throw kept(e);
  }
  // An error from close is treated as a failed write, since a write error can first show up there.
  if (::close(fd) != 0) {
    throw kept(Error("preview: writing the PDF file failed: " + errno_text(errno)));
  }
  try {
    system_pdf_viewer(100.0, name);
  } catch (const Error& e) {
    throw kept(e);
  }
  // ENOENT is accepted, because the file may already be gone when the viewer exits.
  if (::unlink(name.c_str()) != 0 && errno != ENOENT) {
    throw Error("preview: cannot delete " + name + ": " + errno_text(errno));
  }
}

// Uses the process-wide customization returned by custom().
void preview_document(const Document& document) {
  preview_document_custom(custom(), document);
}

}  // namespace zemble::render
