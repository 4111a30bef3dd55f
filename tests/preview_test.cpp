/*
 * Tests that previewing a document writes it as a PDF into a temporary file, hands that file to an
 * external viewer and deletes it once the viewer returns. Each test gets a fresh temporary
 * directory with bin, tmp and out subdirectories. The Preview fixture puts bin at the front of
 * PATH, points TMPDIR at tmp and STUB_OUT at out, and Env restores every variable it touched. A
 * shell stub installed under a viewer's name leaves its arguments, the file's mode and a copy of
 * the file in out, so a test can check what the viewer received. Failure tests check that the
 * error names the file it keeps.
 */
#include "zemble/render/preview.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "tool_support.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/printing/documents.hpp"
#include "zemble/render/pdf.hpp"

namespace zemble::render {
namespace {

using zemble::testing::read_file;
using zemble::testing::TempDir;
using zemble::testing::write_file;

// A viewer that records its arguments, the mode of the file it is given (the
// last argument) and a copy of it, then exits with STUB_STATUS or kills
// itself when STUB_SIGNAL is set.
const char* const stub_viewer = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$STUB_OUT/args"
for last in "$@"; do :; done
stat -c %a "$last" > "$STUB_OUT/mode"
cp "$last" "$STUB_OUT/copy.pdf"
[ -n "$STUB_SIGNAL" ] && kill -KILL $$
exit ${STUB_STATUS:-0}
)";

// Sets environment variables for one test and restores them afterwards.
class Env {
 public:
  // Runs when the fixture is destroyed: each variable goes back to its value from before the first
  // set, and one that was absent is unset again.
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first old value of a name is saved, so a name set in SetUp and again in the test is
    // still restored to its value from before the test.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  // Name to value before the test; nullopt means the variable was unset.
  std::map<std::string, std::optional<std::string>> saved_;
};

class Preview : public ::testing::Test {
 protected:
  // Clearing STUB_STATUS, STUB_SIGNAL and ZEMBLE_PDF_VIEWER keeps the outer environment from
  // choosing the viewer or changing how the stub exits.
  void SetUp() override {
    std::filesystem::create_directory(bin());
    std::filesystem::create_directory(tmp());
    std::filesystem::create_directory(out());
    env.set("STUB_OUT", out());
    env.set("STUB_STATUS", std::nullopt);
    env.set("STUB_SIGNAL", std::nullopt);
    env.set("TMPDIR", tmp());
    env.set("PATH", bin() + ":/usr/bin:/bin");
    env.set("ZEMBLE_PDF_VIEWER", std::nullopt);
  }
  // Installs the stub viewer under a name in the test's bin directory.
  void install(const std::string& name) {
    // The script needs the execute bit set below, or the viewer could not be started.
    std::string path = bin() + "/" + name;
    write_file(path, stub_viewer);
    ::chmod(path.c_str(), 0755);
  }
  std::string bin() const { return dir.file("bin"); }
  std::string tmp() const { return dir.file("tmp"); }
  std::string out() const { return dir.file("out"); }
  // The stub prints each argument on its own line, so each line is one argument in order.
  std::vector<std::string> args() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(out() + "/args"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool tmp_is_empty() const { return std::filesystem::is_empty(tmp()); }

  TempDir dir;
  Env env;
  Document doc =
      newpage(35, 10, {TextBox{Alignment::Left, {}, black, 0, 0, 9, 0, 0, "x"}});
};

TEST_F(Preview, ViewerFromTheVariable) {
  install("stub");
  // Blanks and tabs split the value and leading or trailing ones are dropped, so the stub gets
  // "--page-label", "1" and then the file's path.
  env.set("ZEMBLE_PDF_VIEWER", "  stub --page-label\t1 ");
  preview_document(doc);
  std::vector<std::string> a = args();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0], "--page-label");
  EXPECT_EQ(a[1], "1");
  EXPECT_TRUE(std::regex_match(a[2], std::regex(tmp() + "/Zemble[A-Za-z0-9]{6}\\.pdf")))
      << a[2];
  EXPECT_EQ(read_file(out() + "/mode"), "600\n");
  EXPECT_EQ(read_file(out() + "/copy.pdf"), document_to_pdf(custom(), doc));
  EXPECT_TRUE(tmp_is_empty());  // deleted after the viewer
}

TEST_F(Preview, FirstInstalledViewerOfTheList) {
  struct Case {
    std::vector<std::string> installed;
    std::optional<std::string> variable;
    std::vector<std::string> leading_args;
  };
  // The expected leading arguments are those before the file's path; an empty list means the path
  // comes first.
  const Case cases[] = {
      {{"zathura"}, std::nullopt, {}},
      {{"xpdf"}, std::nullopt, {"-z", "100"}},  // the zoom, for the one that takes it
      {{"xpdf", "okular"}, std::nullopt, {}},   // okular comes first
      {{"evince"}, "   ", {}},                  // a blank variable names no viewer
  };
  for (const Case& c : cases) {
    // bin is emptied for each case, so only the listed viewers can be found there.
    std::filesystem::remove_all(bin());
    std::filesystem::create_directory(bin());
    for (const std::string& name : c.installed) install(name);
    env.set("ZEMBLE_PDF_VIEWER", c.variable);
    preview_document(doc);
    std::vector<std::string> a = args();
    // The leading arguments plus the file's path, which is always last.
    ASSERT_EQ(a.size(), c.leading_args.size() + 1) << c.installed[0];
    EXPECT_TRUE(std::equal(c.leading_args.begin(), c.leading_args.end(), a.begin()));
    EXPECT_TRUE(tmp_is_empty());
  }
}

// The viewer's failures: the error says what happened, and the file stays
// for the user to open; the error names it.
TEST_F(Preview, ViewerFailuresKeepTheFile) {
  install("stub");
  struct Case {
    std::optional<std::string> viewer;
    std::string status, signal;
    std::string message;  // the start of the error, before the file's name
  };
  const Case cases[] = {
      {"stub", "3", "", "the PDF viewer stub exited with status 3"},
      {"stub", "", "1", "the PDF viewer stub was killed by signal 9"},
      {"no-such-viewer-here", "", "",
       "cannot start the PDF viewer no-such-viewer-here: No such file or directory"},
      {std::nullopt, "", "", "no PDF viewer found: set ZEMBLE_PDF_VIEWER"},
  };
  for (const Case& c : cases) {
    env.set("ZEMBLE_PDF_VIEWER", c.viewer);
    // Each case sets both stub variables, so a status or signal from the previous case does not
    // carry over.
    env.set("STUB_STATUS", c.status.empty() ? std::nullopt : std::optional(c.status));
    env.set("STUB_SIGNAL", c.signal.empty() ? std::nullopt : std::optional(c.signal));
    // out holds no viewer, so with the variable unset the search of PATH finds nothing.
    if (!c.viewer) env.set("PATH", out());  // nothing there
    try {
      preview_document(doc);
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const Error& e) {
      std::string m = e.what();
      EXPECT_EQ(m.rfind(c.message, 0), 0u) << m;
      std::smatch file;
      ASSERT_TRUE(
          std::regex_search(m, file, std::regex("\\(the preview file (.*) is kept\\)$")))
          << m;
      // The kept file holds the whole PDF. Removing it afterwards lets the emptiness check below
      // show that nothing else was left behind.
      EXPECT_EQ(read_file(file[1]), document_to_pdf(custom(), doc));
      std::filesystem::remove(file[1].str());
    }
    EXPECT_TRUE(tmp_is_empty());
  }
}

// A document that cannot be written: the error says why, and names the file
// it leaves (empty: nothing could be written).
TEST_F(Preview, RenderingFailureKeepsTheFile) {
  install("stub");
  env.set("ZEMBLE_PDF_VIEWER", "stub");
  try {
    // A NaN coordinate makes writing the PDF fail before any viewer is looked for.
    preview_document(newpage(10, 10, {Moveto{std::nan(""), 0}}));
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    std::string m = e.what();
    EXPECT_EQ(m.rfind("cannot write the number NaN into a document", 0), 0u) << m;
    std::smatch file;
    ASSERT_TRUE(
        std::regex_search(m, file, std::regex("\\(the preview file (.*) is kept\\)$")));
    EXPECT_TRUE(std::filesystem::exists(file[1].str()));
    std::filesystem::remove(file[1].str());
  }
  // Without an args file, the stub never ran.
  EXPECT_FALSE(std::filesystem::exists(out() + "/args"));  // no viewer was started
}

// A temporary directory named like an option reaches the viewer as a path.
TEST_F(Preview, PathNeverReadsAsAnOption) {
  install("stub");
  env.set("ZEMBLE_PDF_VIEWER", "stub");
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::create_directory(dir.file("-odd"));
  // The working directory moves to the test directory so that the relative TMPDIR "-odd" resolves
  // to the directory created above.
  std::filesystem::current_path(dir.path());
  env.set("TMPDIR", "-odd");
  preview_document(doc);
  std::filesystem::current_path(cwd);
  std::vector<std::string> a = args();
  ASSERT_EQ(a.size(), 1u);
  // The path is passed as "./-odd/…", so a viewer cannot take it for an option beginning with "-".
  EXPECT_EQ(a[0].rfind("./-odd/Zemble", 0), 0u) << a[0];
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("-odd")));
}

TEST_F(Preview, TemporaryDirectoryDefaultsToTmp) {
  install("stub");
  env.set("ZEMBLE_PDF_VIEWER", "stub");
  // With TMPDIR unset, the file goes under /tmp, and it must be gone once the viewer has returned.
  env.set("TMPDIR", std::nullopt);
  preview_document(doc);
  std::vector<std::string> a = args();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].rfind("/tmp/Zemble", 0), 0u) << a[0];
  EXPECT_FALSE(std::filesystem::exists(a[0]));
}

TEST_F(Preview, PrintOfDocumentPreviews) {
  install("stub");
  env.set("ZEMBLE_PDF_VIEWER", "stub");
  const Custom zemble{"Zemble", ""};
  // The document goes through print_of_document_custom with zemble::Preview, and the copy matches
  // the PDF written with the same Custom, so the Custom reaches the writer.
  print_of_document_custom(zemble, zemble::Preview{}, doc);
  EXPECT_EQ(read_file(out() + "/copy.pdf"), document_to_pdf(zemble, doc));
  EXPECT_TRUE(tmp_is_empty());
}

TEST_F(Preview, UnwritableDirectory) {
  // No viewer is installed. Creating the file fails first, and the message ends without the
  // kept-file note because no file exists.
  env.set("TMPDIR", dir.file("missing"));
  try {
    preview_document(doc);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "preview: cannot create a temporary file in " +
                                         dir.file("missing") +
                                         ": No such file or directory");
  }
}

}  // namespace
}  // namespace zemble::render
