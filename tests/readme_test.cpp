// The README's first program, built and run as a reader would build and run
// it: its code is taken from the README's block marked "first-program",
// compiled with the compiler of this build against the include directory and
// the library file, and what it prints is compared with the README's block
// marked "first-program-output". So the README cannot drift from the code.
#include <gtest/gtest.h>

#include <string>

#include "tool_support.hpp"

namespace {

using zemble::testing::read_file;
using zemble::testing::run;
using zemble::testing::TempDir;
using zemble::testing::write_file;

// The text of the fenced block whose opening line is "```" followed by
// `info`, up to its closing "```" line; nothing when there is no such block.
std::string fenced_block(const std::string& text, const std::string& info) {
  const std::string opening = "\n```" + info + "\n";
  const auto at = text.find(opening);
  if (at == std::string::npos) return "";
  const auto start = at + opening.size();
  const auto closing = text.find("\n```\n", start - 1);
  if (closing == std::string::npos) return "";
  return text.substr(start, closing + 1 - start);
}

TEST(Readme, FencedBlocks) {
  const std::string text = "intro\n```cpp one\nint a;\nint b;\n```\n```text two\n```\n";
  EXPECT_EQ(fenced_block(text, "cpp one"), "int a;\nint b;\n");
  EXPECT_EQ(fenced_block(text, "text two"), "");
  EXPECT_EQ(fenced_block(text, "cpp"), "");  // the whole opening line must match
  EXPECT_EQ(fenced_block("```cpp one\nint a;\n", "cpp one"), "");  // not closed
}

TEST(Readme, FirstProgramPrintsWhatTheReadmeShows) {
  const std::string readme = read_file(ZEMBLE_SOURCE_DIR "/README.md");
  const std::string program = fenced_block(readme, "cpp first-program");
  const std::string expected = fenced_block(readme, "text first-program-output");
  ASSERT_FALSE(program.empty()) << "no ```cpp first-program block in README.md";
  ASSERT_FALSE(expected.empty()) << "no ```text first-program-output block in README.md";

  const TempDir dir;
  write_file(dir.file("first.cpp"), program);
  const auto build = run(std::string(ZEMBLE_CXX) +
                         " -std=c++20 -Wall -Wextra -Wpedantic -Werror " ZEMBLE_README_FLAGS
                         " -I" ZEMBLE_SOURCE_DIR "/include " + dir.file("first.cpp") +
                         " " ZEMBLE_LIBRARY " " ZEMBLE_README_LIBS " -o " + dir.file("first"));
  ASSERT_EQ(build.status, 0) << build.output;

  // Run in its own directory, where it writes its drawing, at a fixed width.
  const auto ran = run("cd " + dir.path().string() + " && COLUMNS=80 ./first");
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.output, expected);
  const std::string svg = read_file(dir.file("bell.svg"));
  EXPECT_EQ(svg.rfind("<?xml", 0), 0u) << svg.substr(0, 80);
  EXPECT_NE(svg.find("viewBox=\"0 0 "), std::string::npos);
}

// The example of the report's keys and of the summary: zemble-print gives
// what the README shows.
TEST(Readme, ReportAndSummaryExamplesAreWhatZemblePrintWrites) {
  const std::string readme = read_file(ZEMBLE_SOURCE_DIR "/README.md");
  const std::string document = fenced_block(readme, "text report-example");
  ASSERT_FALSE(document.empty()) << "no ```text report-example block in README.md";
  const TempDir dir;
  write_file(dir.file("example.circuit"), document);
  for (const std::string format : {"gatecount", "summary"}) {
    const std::string expected = fenced_block(readme, "text report-example-" + format);
    ASSERT_FALSE(expected.empty()) << format;
    const auto ran = run(std::string(ZEMBLE_BIN_DIR) + "/zemble-print --format " +
                         format + " " + dir.file("example.circuit"));
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, expected) << format;
  }
}

}  // namespace
