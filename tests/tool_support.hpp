// Helpers for tests that check documents with real programs: a temporary
// directory that is removed afterwards, files, running a command, and
// grayscale images (PGM) rendered by ghostscript or poppler.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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

}  // namespace zemble::testing
