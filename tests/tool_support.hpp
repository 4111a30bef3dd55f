// Helpers for tests that check documents with real programs: a temporary
// directory that is removed afterwards, files, running a command, and
// grayscale images (PGM) rendered by ghostscript or poppler.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zemble::testing {

class TempDir {
 public:
  TempDir() {
    std::string t =
        (std::filesystem::temp_directory_path() / "zemble-test-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  int status = -1;
  std::string output;  // standard output and standard error
};

// Runs a command through the shell (the test's own fixed commands only).
inline RunResult run(const std::string& command) {
  RunResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  r.status = ::pclose(p);
  return r;
}

inline bool have_tool(const std::string& name) {
  return run("command -v " + name + " >/dev/null").status == 0;
}

// A word of a PDF and its box in points (y counted downward from the top of
// its page), as pdftotext -bbox gives them; pages count from 1.
struct PdfWord {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::string text;
  int page = 0;
};

// Every word of every page of the PDF file.
inline std::vector<PdfWord> pdf_words(const std::string& pdf_path) {
  const RunResult r = run("pdftotext -bbox " + pdf_path + " -");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<PdfWord> words;
  int page = 0;
  for (std::size_t at = 0; at < r.output.size(); ++at) {
    if (r.output.compare(at, 6, "<page ") == 0) ++page;
    if (r.output.compare(at, 6, "<word ") != 0) continue;
    PdfWord w;
    w.page = page;
    char text[256] = {};
    if (std::sscanf(r.output.c_str() + at,
                    "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]",
                    &w.x0, &w.y0, &w.x1, &w.y1, text) == 5) {
      w.text = text;
      words.push_back(w);
    }
  }
  return words;
}

// A binary PGM image (P5, 8 bits), as ghostscript's pgmraw device and
// pdftoppm -gray write it.
struct Gray {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  // x from the left, y from the top
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

inline Gray read_pgm(const std::string& path) {
  std::string data = read_file(path);
  std::istringstream in(data);
  Gray g;
  std::string magic;
  in >> magic;
  auto next_number = [&] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    int v = 0;
    in >> v;
    return v;
  };
  g.width = next_number();
  g.height = next_number();
  int maxval = next_number();
  in.get();  // the one blank after the header
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(maxval, 255);
  auto start = static_cast<std::size_t>(in.tellg());
  g.pixels.assign(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
  EXPECT_EQ(g.pixels.size(), static_cast<std::size_t>(g.width) * g.height);
  return g;
}

// A file in a directory of this test program's own, made in the temporary
// directory on first use and removed with all its files when the program
// ends, so that a run leaves nothing behind.
inline std::string temp_path(const std::string& name) {
  static const struct Scratch {
    std::string dir;
    Scratch() {
      std::string pattern = ::testing::TempDir() + "zemble_tool_test_XXXXXX";
      if (mkdtemp(pattern.data())) dir = pattern;
    }
    ~Scratch() {
      std::error_code ignored;
      if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
  } scratch;
  EXPECT_FALSE(scratch.dir.empty()) << "no temporary directory";
  return scratch.dir + "/" + name;
}

struct ProgramOutcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with the arguments (no shell), `input` on standard input,
// and standard output into a file (or into `out_path` when given).
inline ProgramOutcome run_program(const std::string& program,
                                  const std::vector<std::string>& args,
                                  const std::string& input = "",
                                  const std::string& out_path = "") {
  const std::string in = temp_path("in"),
                    out = out_path.empty() ? temp_path("out") : out_path,
                    err = temp_path("err");
  std::ofstream(in, std::ios::binary) << input;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ProgramOutcome r;
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&fa);
  if (out_path.empty()) r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

}  // namespace zemble::testing
