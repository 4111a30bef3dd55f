// The zemble-print program, run as a separate process: its output, its error
// lines and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tool_support.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/printing/depth.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/terminal/diagram.hpp"
#include "zemble/terminal/display_width.hpp"

extern char** environ;

using namespace zemble;

namespace {

const std::string program = ZEMBLE_BIN_DIR "/zemble-print";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

using Outcome = zemble::testing::ProgramOutcome;
using zemble::testing::temp_path;
using zemble::testing::write_file;

// Runs zemble-print with the arguments, `input` on standard input, and
// standard output into a file (or into `out_path` when given).
Outcome run(const std::vector<std::string>& args, const std::string& input = "",
            const std::string& out_path = "") {
  return zemble::testing::run_program(program, args, input, out_path);
}

const std::string document_path = ZEMBLE_TEST_DATA "/reader_document.txt";

// This program's environment with COLUMNS set to `columns`, or without it
// when `columns` is nullptr.
std::vector<std::string> environment_with_columns(const char* columns) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("COLUMNS=", 0) != 0) env.emplace_back(*e);
  if (columns) env.push_back(std::string("COLUMNS=") + columns);
  return env;
}

// Runs zemble-print with the arguments and the environment, its standard
// output on a new pseudo-terminal of the given width (standard input empty,
// standard error into a file): what it wrote on the terminal, with the
// terminal's carriage returns taken out. The terminal is made here, so the
// test needs no terminal of its own.
Outcome run_on_terminal(const std::vector<std::string>& args, unsigned short columns,
                        const std::vector<std::string>& env) {
  Outcome r;
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return r;
  }
  EXPECT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0) << std::strerror(errno);
  const std::string err = temp_path("terminal-err");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, slave, 1);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addclose(&fa, master);
  posix_spawn_file_actions_addclose(&fa, slave);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  close(slave);
  // The terminal's end gives the output until the program has closed its
  // side (then a read fails with EIO).
  char buf[4096];
  for (ssize_t n; spawned == 0 && (n = read(master, buf, sizeof buf)) > 0;)
    for (ssize_t k = 0; k < n; ++k)
      if (buf[k] != '\r') r.out += buf[k];
  close(master);
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  r.err = read_file(err);
  return r;
}

// The diagram of the document at the path as the library draws it.
std::string library_diagram(const std::string& path, std::size_t width) {
  std::ostringstream out;
  DiagramOptions o;
  o.width = width;
  print_diagram_bcircuit(read_ascii_document(read_file(path)).circuit, o, out);
  return out.str();
}

TEST(ZemblePrint, PrintsTheDocumentBackAsAsciiFromAFileOrStandardInput) {
  const std::string doc = read_file(document_path);
  const std::vector<std::string> arg_lists[] = {
      {document_path}, {"--format", "ascii", document_path}, {"-"}, {}, {"--", "-"}};
  for (const auto& args : arg_lists) {
    const Outcome r = run(args, doc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, doc);
    EXPECT_EQ(r.err, "");
  }
}

// What the library prints for the document in a format: the text written
// and the message of the error that ended it, if any.
std::pair<std::string, std::string> library_print(const Format& format,
                                                  const std::string& doc) {
  std::ostringstream out;
  std::istringstream in;
  try {
    print_dbcircuit(format, errmsg_prefix("zemble-print: "),
                    dbcircuit_of_ascii_document(read_ascii_document(doc)), out, in);
  } catch (const Error& e) {
    return {out.str(), e.what()};
  }
  return {out.str(), ""};
}

// The gate count report, and a report that ends in an aggregation error (a
// controlled call of a subroutine that may not be controlled): the program
// writes what the library writes, then the error line.
TEST(ZemblePrint, GateCountIsWhatTheLibraryPrints) {
  const std::string failing =
      "Inputs: 0:Qbit, 1:Qbit\n"
      "QGate[\"H\"](0)\n"
      "Subroutine[\"f\", shape \"Q\"] (1) -> (1) with controls=[+0]\n"
      "Outputs: 0:Qbit, 1:Qbit\n"
      "\n"
      "Subroutine: \"f\"\nShape: \"Q\"\nControllable: no\nInputs: 0:Qbit\n"
      "QGate[\"T\"](0)\nOutputs: 0:Qbit\n\n";
  for (const std::string& doc : {read_file(document_path), failing}) {
    const auto [text, error] = library_print(GateCount{}, doc);
    for (const auto& args : {std::vector<std::string>{"--format", "gatecount"},
                             std::vector<std::string>{"--format=gatecount", "-"}}) {
      const Outcome r = run(args, doc);
      EXPECT_EQ(r.out, text);
      if (error.empty()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.status, 1);
        // The decorator already put the program's name in front, or the
        // program does.
        const std::string line =
            error.rfind("zemble-print: ", 0) == 0 ? error : "zemble-print: " + error;
        EXPECT_EQ(r.err, line + "\n");
      }
    }
  }
}

TEST(ZemblePrint, MalformedDocumentGivesOneLineAndNoOutput) {
  const std::string bad = "Inputs: 0:Qbit\nQGate[\"H\"](0)\nQMeas(0) with nocontrol\n";
  const std::string file = temp_path("bad.txt");
  write_file(file, bad);
  const std::string expected_tail =
      ":3: expected end of line, found \" with nocontrol\"\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{}, "zemble-print: <stdin>" + expected_tail},
      {{"-"}, "zemble-print: <stdin>" + expected_tail},
      {{"--format", "gatecount", file}, "zemble-print: " + file + expected_tail},
  };
  for (const auto& [args, err] : cases) {
    const Outcome r = run(args, bad);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, err);
  }
  const Outcome utf8 = run({}, "Inputs: none\nOutputs: none\n\n\xC0\x80\n");
  EXPECT_EQ(utf8.status, 1);
  EXPECT_EQ(utf8.out, "");
  EXPECT_EQ(utf8.err,
            "zemble-print: <stdin>:4: expected UTF-8 text, found the byte 0xC0 that does "
            "not start a UTF-8 character\n");
}

TEST(ZemblePrint, UnreadableFileIsAnError) {
  const Outcome missing = run({"/nonexistent/circuit.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err,
            "zemble-print: /nonexistent/circuit.txt: cannot open: No such file or "
            "directory\n");
  const Outcome directory = run({::testing::TempDir()});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err.rfind("zemble-print: " + ::testing::TempDir() + ": cannot", 0),
            0u)
      << directory.err;
  // A device that never ends is refused before it is read, not read until
  // memory runs out.
  const Outcome endless = run({"/dev/zero"});
  EXPECT_EQ(endless.status, 1);
  EXPECT_EQ(endless.out, "");
  EXPECT_EQ(endless.err, "zemble-print: /dev/zero: cannot read: not a regular file\n");
}

TEST(ZemblePrint, FailedWriteIsAnError) {
  const Outcome r = run({document_path}, "", "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("zemble-print: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(ZemblePrint, UsageErrorsExitWithTwo) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--format", "png"},
       "zemble-print: unknown format \"png\" (one of eps, pdf, ps, postscript, ascii, "
       "preview, gatecount, depth, summary, summary-json, svg, qasm, qasm3, diagram)\n"},
      {{"--format=ASCII"},
       "zemble-print: unknown format \"ASCII\" (one of eps, pdf, ps, postscript, ascii, "
       "preview, gatecount, depth, summary, summary-json, svg, qasm, qasm3, diagram)\n"},
      {{"--format"}, "zemble-print: --format needs a FORMAT\n"},
      {{"--colour"}, "zemble-print: unknown option --colour\n"},
      {{"a.txt", "b.txt"}, "zemble-print: more than one FILE given\n"},
      {{"--format", "pdf", "--fold"}, "zemble-print: --fold needs COLUMNS or auto\n"},
      {{"--format", "pdf", "--fold", "0"},
       "zemble-print: --fold needs a number of columns (1 or more) or auto, not \"0\"\n"},
      {{"--format", "pdf", "--fold=12x"},
       "zemble-print: --fold needs a number of columns (1 or more) or auto, not "
       "\"12x\"\n"},
      {{"--format", "pdf", "--fold", "99999999999999999999"},
       "zemble-print: --fold needs a number of columns (1 or more) or auto, not "
       "\"99999999999999999999\"\n"},
      {{"--fold", "3"},
       "zemble-print: --fold applies to the formats pdf, ps, svg and preview, not "
       "ascii\n"},
      {{"--format", "eps", "--fold", "auto"},
       "zemble-print: --fold applies to the formats pdf, ps, svg and preview, not eps\n"},
      {{"--format", "depth", "--fold", "auto"},
       "zemble-print: --fold applies to the formats pdf, ps, svg and preview, not "
       "depth\n"},
      {{"--format", "diagram", "--fold", "3"},
       "zemble-print: --fold applies to the formats pdf, ps, svg and preview, not "
       "diagram\n"},
      {{"--ascii-art"}, "zemble-print: --ascii-art needs --format diagram\n"},
      {{"--width", "40"}, "zemble-print: --width needs --format diagram\n"},
      {{"--format=diagram", "--width"},
       "zemble-print: --width needs a number of columns\n"},
      {{"--format=diagram", "--width=0"},
       "zemble-print: --width needs a number of columns (1 or more), not \"0\"\n"},
      {{"--format=diagram", "--width", "-3"},
       "zemble-print: --width needs a number of columns (1 or more), not \"-3\"\n"},
      {{"--scale", "2"},
       "zemble-print: --scale applies to the formats pdf, ps, eps and svg, not ascii\n"},
      {{"--format=svg", "--scale", "0"},
       "zemble-print: --scale needs a number above 0, not \"0\"\n"},
      {{"--format=pdf", "--scale=inf"},
       "zemble-print: --scale needs a number above 0, not \"inf\"\n"},
      {{"--format=gatecount", "--style", "paper"},
       "zemble-print: --style, --font-size and --gate-width apply to the formats pdf, "
       "ps, "
       "eps and svg, not gatecount\n"},
      {{"--format=preview", "--font-size", "9"},
       "zemble-print: --style, --font-size and --gate-width apply to the formats pdf, "
       "ps, "
       "eps and svg, not preview\n"},
      {{"--style", "fancy"},
       "zemble-print: unknown style \"fancy\" (default or paper)\n"},
      {{"--format=pdf", "--font-size", "0"},
       "zemble-print: --font-size needs a number of points above 0, not \"0\"\n"},
      {{"--format=pdf", "--gate-width"},
       "zemble-print: --gate-width needs a number of points\n"},
  };
  for (const auto& [args, first_line] : cases) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 2) << first_line;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              first_line +
                  "usage: zemble-print [--format FORMAT] [--from ascii|qasm|qasm3] "
                  "[--fold COLUMNS|auto] [--width N] [--scale X] "
                  "[--style default|paper] [--font-size PT] [--gate-width PT] "
                  "[--ascii-art] [FILE]\n");
  }
}

TEST(ZemblePrint, HelpNamesEveryFormat) {
  const Outcome r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("usage: zemble-print [--format FORMAT] [--from ascii|qasm|qasm3] "
                        "[--fold COLUMNS|auto] [--width N] [--scale X] "
                        "[--style default|paper] [--font-size PT] [--gate-width PT] "
                        "[--ascii-art] [FILE]\n",
                        0),
            0u);
  for (const auto& [keyword, format] : format_enum())
    EXPECT_NE(r.out.find(keyword), std::string::npos) << keyword;
  EXPECT_NE(r.out.find("gatecount, depth, summary, summary-json, svg"),
            std::string::npos);
}

// The diagram is the library's, folded to COLUMNS (else 80), in box-drawing
// characters or, with --ascii-art, in ASCII.
TEST(ZemblePrint, DiagramIsWhatTheLibraryDraws) {
  const std::string path = ZEMBLE_TEST_DATA "/diagram_every_kind.circuit";
  ::setenv("COLUMNS", "1000", 1);
  for (bool ascii_art : {false, true}) {
    std::vector<std::string> args{"--format", "diagram", path};
    if (ascii_art) args.push_back("--ascii-art");
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, read_file(ZEMBLE_TEST_DATA "/diagram_every_kind" +
                               std::string(ascii_art ? "_ascii" : "") + ".txt"));
  }
  ::unsetenv("COLUMNS");
  const Outcome folded = run({"--format=diagram", path});
  EXPECT_EQ(folded.status, 0) << folded.err;
  EXPECT_EQ(folded.out, library_diagram(path, 80));
  std::istringstream lines(folded.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LE(display_width(line), 80u) << line;
}

// On a terminal the diagram takes the terminal's width, whatever COLUMNS
// says; --width overrides it.
TEST(ZemblePrint, DiagramFitsTheTerminal) {
  const std::string path = ZEMBLE_TEST_DATA "/diagram_every_kind.circuit";
  const struct {
    const char* name;
    std::vector<std::string> extra_args;
    const char* columns;  // COLUMNS, nullptr: not in the environment
    std::size_t width;    // the width the diagram must be folded to
  } cases[] = {
      {"the terminal's width, no COLUMNS", {}, nullptr, 60},
      {"the terminal before COLUMNS", {}, "200", 60},
      {"--width before the terminal", {"--width", "100"}, nullptr, 100},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--format", "diagram", path};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const Outcome r = run_on_terminal(args, 60, environment_with_columns(c.columns));
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.out, library_diagram(path, c.width)) << c.name;
    std::size_t widest = 0;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
      widest = std::max(widest, display_width(line));
    EXPECT_LE(widest, c.width) << c.name;
    // The circuit is wider than the width: it was folded, not just narrow.
    EXPECT_GT(widest, c.width / 2) << c.name;
  }
}

// Not on a terminal: COLUMNS when it is a positive number, else 80; a COLUMNS
// that is set but not a positive number is named in a warning.
TEST(ZemblePrint, DiagramWidthFromColumns) {
  const std::string path = ZEMBLE_TEST_DATA "/diagram_every_kind.circuit";
  const struct {
    const char* columns;
    std::size_t width;
    const char* warning;
  } cases[] = {
      {"70", 70, ""},
      {"", 80, ""},
      {"0", 80,
       "zemble-print: warning: COLUMNS is \"0\", not a positive number; the diagram "
       "is folded at 80 columns\n"},
      {"-5", 80,
       "zemble-print: warning: COLUMNS is \"-5\", not a positive number; the diagram "
       "is folded at 80 columns\n"},
      {"abc", 80,
       "zemble-print: warning: COLUMNS is \"abc\", not a positive number; the diagram "
       "is folded at 80 columns\n"},
  };
  for (const auto& c : cases) {
    ::setenv("COLUMNS", c.columns, 1);
    const Outcome r = run({"--format=diagram", path});
    EXPECT_EQ(r.status, 0) << c.columns;
    EXPECT_EQ(r.err, c.warning) << c.columns;
    EXPECT_EQ(r.out, library_diagram(path, c.width)) << c.columns;
  }
  // --width needs no COLUMNS, so a bad one goes unmentioned.
  ::setenv("COLUMNS", "abc", 1);
  const Outcome r = run({"--format=diagram", "--width=50", path});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, library_diagram(path, 50));
  ::unsetenv("COLUMNS");
}

// The depth report is the library's, of the circuit as it streams from the
// document; an error of the computation follows what was written.
// A program's summary: its statements by OpenQASM name, its register
// qubits and the wires it made anew apart; the JSON form is read by a JSON
// reader to the same numbers.
TEST(ZemblePrint, SummaryOfAProgram) {
  const std::string program =
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\ncreg c[2];\n"
      "h q[0];\nccx q[0],q[1],q[1];\n";
  EXPECT_EQ(run({"--format", "summary"}, program).status, 1);  // a wire used twice
  const std::string good =
      "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[3];\ncreg c[3];\n"
      "h q[0];\nccx q[0],q[1],q[2];\nmeasure q[0] -> c[0];\nx q[0];\nreset q[1];\n"
      "tdg q[2];\nmeasure q -> c;\n";
  const Outcome text = run({"--format", "summary"}, good);
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out,
            "Gates by family:\n"
            "    4  measure\n"
            "    1  ccx\n"
            "    1  h\n"
            "    1  reset\n"
            "    1  tdg\n"
            "    1  x\n"
            "Total gates: 9\n"
            "T-count: 8\n"
            "Clifford gates: 2\n"
            "Non-Clifford gates: 2\n"
            "Outside Clifford+T: 0\n"
            "One-qubit gates: 3\n"
            "Two-qubit gates: 0\n"
            "Multi-qubit gates: 1\n"
            "Measurements: 4\n"
            "Qubits: 3\n"
            "Re-prepared wires: 2\n"
            "Depth: 5\n"
            "T-depth: 1\n");
  const Outcome json = run({"--format", "summary-json"}, good);
  EXPECT_EQ(json.status, 0) << json.err;
  const std::string file = temp_path("summary.json");
  write_file(file, json.out);
  const auto read = zemble::testing::run(
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "print(d[\"gates\"][\"measure\"], d[\"t_count\"], d[\"qubits\"], "
      "d[\"reprepared_wires\"], d[\"openqasm\"])' " +
      file);
  std::filesystem::remove(file);
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.output, "4 8 3 2 True\n");
  EXPECT_EQ(run({"--format", "summary", "--fold", "auto"}, good).status, 2);
}

TEST(ZemblePrint, DepthIsWhatTheLibraryPrints) {
  const std::string cycle =
      "Inputs: 0:Qbit\n"
      "QGate[\"T\"](0)\n"
      "Outputs: 0:Qbit\n"
      "\n"
      "Subroutine: \"f\"\nShape: \"Q\"\nControllable: yes\nInputs: 0:Qbit\n"
      "Subroutine[\"g\", shape \"Q\"] (0) -> (0)\nOutputs: 0:Qbit\n\n"
      "Subroutine: \"g\"\nShape: \"Q\"\nControllable: yes\nInputs: 0:Qbit\n"
      "Subroutine[\"f\", shape \"Q\"] (0) -> (0)\nOutputs: 0:Qbit\n\n";
  const std::string grover = read_file(ZEMBLE_SOURCE_DIR "/examples/grover.circuit");
  for (const std::string& doc : {read_file(document_path), grover, cycle}) {
    std::ostringstream out;
    std::string error;
    try {
      print_depth_dbcircuit(errmsg_prefix("zemble-print: "),
                            dbcircuit_of_ascii_document(read_ascii_document(doc)), out);
    } catch (const Error& e) {
      error = e.what();
    }
    const Outcome r = run({"--format", "depth"}, doc);
    EXPECT_EQ(r.out, out.str());
    EXPECT_EQ(r.status, error.empty() ? 0 : 1);
    EXPECT_EQ(r.err, error.empty() ? "" : error + "\n");
  }
  EXPECT_EQ(run({"--format", "depth"}, grover).out.substr(0, 7), "Depth: ");
}

// A folded drawing is the library's, folded the same way.
TEST(ZemblePrint, FoldsDrawings) {
  const std::string doc = read_file(document_path);
  struct Case {
    std::vector<std::string> args;
    FormatStyle style;
    Fold fold;
  };
  const Case cases[] = {
      {{"--format", "ps", "--fold", "2"}, ps(), FoldColumns{2}},
      {{"--format=pdf", "--fold=auto"}, pdf(), FoldToPaper{}},
      {{"--fold", "1", "--format", "svg"},
       defaultStyle(render::Format_SVG{}),
       FoldColumns{1}},
  };
  for (const auto& [args, style, fold] : cases) {
    const Outcome r = run(args, doc);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::ostringstream out;
    print_dbcircuit_format(style, fold, errmsg_identity(),
                           dbcircuit_of_ascii_document(read_ascii_document(doc)), out);
    EXPECT_EQ(r.out, out.str()) << args[1];
  }
  // Two columns a page: the main circuit's 21 columns give 11 pages, the 3
  // of subroutine f 2, and g and h one each; unfolded, there are 4 pages.
  const Outcome folded = run({"--format", "ps", "--fold", "2"}, doc);
  EXPECT_NE(folded.out.find("%%Pages: 15\n"), std::string::npos);
  EXPECT_NE(run({"--format", "ps"}, doc).out.find("%%Pages: 4\n"), std::string::npos);
}

// Every drawing format writes its document; the start of each tells which.
TEST(ZemblePrint, DrawingFormats) {
  const std::pair<const char*, const char*> cases[] = {
      {"pdf", "%PDF-"},
      {"ps", "%!PS-Adobe-3.0\n"},
      {"postscript", "%!PS-Adobe-3.0\n"},
      {"eps", "%!PS-Adobe-3.0 EPSF-3.0\n"},
      {"svg", "<?xml"},
  };
  for (const auto& [keyword, start] : cases) {
    const Outcome r = run({"--format", keyword, document_path});
    EXPECT_EQ(r.status, 0) << keyword << ": " << r.err;
    EXPECT_EQ(r.err, "") << keyword;
    EXPECT_EQ(r.out.rfind(start, 0), 0u) << keyword << ": " << r.out.substr(0, 40);
  }
}

// PDF, PostScript and EPS carry their fonts; without the font files they are
// written all the same, with a warning that says which files are missing.
TEST(ZemblePrint, EmbedsFontsOrSaysWhyNot) {
  ASSERT_TRUE(zemble::testing::have_tool("pdffonts"));
  const std::string pdf = temp_path("fonts.pdf");
  const Outcome r = run({"--format", "pdf", document_path}, "", pdf);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto fonts = zemble::testing::run("pdffonts " + pdf);
  EXPECT_NE(fonts.output.find("NimbusRoman-Regular"), std::string::npos) << fonts.output;
  // Past the two heading lines, every font is embedded (the emb column).
  std::istringstream lines(fonts.output);
  std::string line;
  for (int i = 0; std::getline(lines, line); ++i) {
    if (i >= 2) {
      EXPECT_EQ(line.substr(line.find("Type 1") + 35, 3), "yes") << line;
    }
  }

  const std::string dir = temp_path("no-fonts");
  ::setenv("ZEMBLE_FONT_DIR", dir.c_str(), 1);
  for (const char* format : {"pdf", "ps", "eps"}) {
    const Outcome missing = run({"--format", format, document_path});
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.err,
              "zemble-print: warning: fonts not embedded, "
              "NimbusRoman-Regular.pfb, NimbusSans-Regular.pfb, "
              "StandardSymbolsPS.pfb missing from " +
                  dir + " (the package fonts-urw-base35 has them)\n");
    EXPECT_EQ(missing.out.find("%%BeginResource"), std::string::npos) << format;
  }
  const Outcome svg = run({"--format", "svg", document_path});
  EXPECT_EQ(svg.err, "");  // SVG names its fonts
  ::unsetenv("ZEMBLE_FONT_DIR");
}

using Word = zemble::testing::PdfWord;
using zemble::testing::pdf_words;

const Word& word(const std::vector<Word>& words, const std::string& text) {
  static const Word none;
  for (const Word& w : words)
    if (w.text == text) return w;
  ADD_FAILURE() << "no word " << text;
  return none;
}

// The sizes a reader measures: wires apart by 10 points times the scale;
// text heights in proportion to the font size. A word box is about 1.33
// times the font size high; the default wire labels are 3 points, which
// gives the factor.
TEST(ZemblePrint, DrawingSizesAsMeasuredInThePdf) {
  ASSERT_TRUE(zemble::testing::have_tool("pdftotext"));
  const std::string qft = ZEMBLE_TEST_DATA "/qasm/qft3.qasm";
  const std::string pdf = temp_path("sized.pdf");
  auto words_of = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--format", "pdf", qft});
    const Outcome r = run(args, "", pdf);
    EXPECT_EQ(r.status, 0) << r.err;
    return pdf_words(pdf);
  };
  const std::vector<Word> plain = words_of({});
  const double per_point = (word(plain, "q[0]").y1 - word(plain, "q[0]").y0) / 3.0;
  auto points = [&](const Word& w) { return (w.y1 - w.y0) / per_point; };
  auto pitch = [&](const std::vector<Word>& ws) {
    return word(ws, "q[1]").y0 - word(ws, "q[0]").y0;
  };
  EXPECT_NEAR(pitch(plain), 10, 1e-3);

  const std::vector<Word> paper = words_of({"--style", "paper"});
  EXPECT_NEAR(pitch(paper), 24, 1e-3);
  for (const Word& w : paper) EXPECT_GE(points(w), 7) << w.text;
  EXPECT_NEAR(points(word(paper, "H")), 12, 0.01);

  const std::vector<Word> scaled = words_of({"--scale", "2"});
  EXPECT_NEAR(pitch(scaled), 20, 1e-3);
  EXPECT_NEAR(points(word(scaled, "q[2]")), 6, 0.01);

  // Gate labels of 8 points; a gate width of 20 points shrinks P(1.571)
  // (about 33 points wide at 8 points) to it.
  const std::vector<Word> sized = words_of({"--font-size", "8", "--gate-width", "20"});
  EXPECT_NEAR(pitch(sized), 10, 1e-3);
  EXPECT_NEAR(points(word(sized, "H")), 8, 0.01);
  EXPECT_NEAR(word(sized, "P(1.571)").x1 - word(sized, "P(1.571)").x0, 20, 0.01);

  // PostScript and EPS draw the same sizes: the fonts of the prolog follow
  // the style, the bounding box the scale.
  const Outcome ps = run({"--format", "ps", "--font-size", "8", qft});
  EXPECT_NE(ps.out.find("/gatefont { /Times-Roman findfont 0.8 scalefont"),
            std::string::npos);
  const Outcome eps = run({"--format", "eps", qft}),
                eps2 = run({"--format", "eps", "--scale", "2", qft});
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  ASSERT_EQ(std::sscanf(eps.out.c_str() + eps.out.find("%%BoundingBox:"),
                        "%%%%BoundingBox: 0 0 %d %d", &w1, &h1),
            2);
  ASSERT_EQ(std::sscanf(eps2.out.c_str() + eps2.out.find("%%BoundingBox:"),
                        "%%%%BoundingBox: 0 0 %d %d", &w2, &h2),
            2);
  EXPECT_EQ(w2, 2 * w1);
  EXPECT_EQ(h2, 2 * h1);
}

// An SVG drawing is displayed at 3 pixels per point unless --scale says
// otherwise: its width and height are the viewBox's, scaled.
TEST(ZemblePrint, SvgDisplayScale) {
  const std::pair<std::vector<std::string>, double> cases[] = {
      {{"--format", "svg", document_path}, 3.0},
      {{"--format", "svg", "--scale", "1.5", document_path}, 1.5},
      {{"--format=svg", "--scale=0.75", document_path}, 0.75},
  };
  for (const auto& [args, scale] : cases) {
    const Outcome r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    double width = 0, height = 0, box_width = 0, box_height = 0;
    const auto at = r.out.find("<svg ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(r.out.c_str() + r.out.find(" width=\"", at),
                          " width=\"%lf\" height=\"%lf\" viewBox=\"0 0 %lf %lf\"", &width,
                          &height, &box_width, &box_height),
              4)
        << r.out.substr(at, 200);
    EXPECT_GT(box_width, 100) << scale;
    EXPECT_DOUBLE_EQ(width, box_width * scale);
    EXPECT_DOUBLE_EQ(height, box_height * scale);
  }
}

}  // namespace

namespace {

// OpenQASM programs: recognised by their first statement (or by --from), and
// written with --format qasm.
TEST(ZemblePrint, ReadsAndWritesOpenQasm) {
  const std::string bell = read_file(ZEMBLE_TEST_DATA "/qasm/bell.qasm");
  const Outcome ascii = run({"-"}, bell);
  EXPECT_EQ(ascii.status, 0) << ascii.err;
  EXPECT_EQ(ascii.out,
            "Inputs: 0:Qbit, 1:Qbit\n"
            "Comment[\"qreg q[2]\"](0:\"q[0]\", 1:\"q[1]\")\n"
            "Comment[\"creg meas[2]\"]()\n"
            "QGate[\"H\"](0)\n"
            "QGate[\"not\"](1) with controls=[+0]\n"
            "Comment[\"barrier\"]()\n"
            "QMeas(0)\n"
            "Comment[\"\"](0:\"meas[0]\")\n"
            "QMeas(1)\n"
            "Comment[\"\"](1:\"meas[1]\")\n"
            "Outputs: 0:Cbit, 1:Cbit\n"
            "\n");
  // The ASCII document written back as OpenQASM: the registers are kept.
  const Outcome qasm = run({"--format", "qasm", "--from", "ascii"}, ascii.out);
  EXPECT_EQ(qasm.status, 0) << qasm.err;
  EXPECT_EQ(qasm.out,
            "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\ncreg meas[2];\n"
            "h q[0];\ncx q[0],q[1];\nbarrier q;\nmeasure q[0] -> meas[0];\n"
            "measure q[1] -> meas[1];\n");

  // Read as ASCII on request, the program is a malformed document.
  const Outcome forced = run({"--from", "ascii"}, bell);
  EXPECT_EQ(forced.status, 1);
  EXPECT_EQ(forced.out, "");
  EXPECT_EQ(forced.err.substr(0, 23), "zemble-print: <stdin>:1");

  // Without its version line, a program is read as the ASCII format; the
  // error says so and how to read it as OpenQASM.
  const Outcome unversioned =
      run({"--format", "gatecount"}, "include \"qelib1.inc\";\nqreg q[1];\nh q[0];\n");
  EXPECT_EQ(unversioned.status, 1);
  EXPECT_NE(
      unversioned.err.find(" (<stdin> has no \"OPENQASM 2.0;\" line, so it was read as "
                           "the ASCII format; --from qasm reads it as OpenQASM 2.0)\n"),
      std::string::npos)
      << unversioned.err;
  // With --from qasm it is read as OpenQASM 2.0, after a one-line warning;
  // line numbers stay those of the file.
  for (const char* format : {"gatecount", "ascii"}) {
    const Outcome read = run({"--from", "qasm", "--format", format},
                             "include \"qelib1.inc\";\nqreg q[1];\nh q[0];\n");
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(
        read.err,
        "zemble-print: warning: <stdin> has no \"OPENQASM 2.0;\" line; it is read as "
        "OpenQASM 2.0\n");
    EXPECT_NE(read.out.find("H"), std::string::npos) << read.out;
  }
  const Outcome wrong = run({"--from", "qasm"}, "qreg q[1];\nhh q[0];\n");
  EXPECT_EQ(wrong.status, 1);
  EXPECT_NE(wrong.err.find("<stdin>:2:1: "), std::string::npos) << wrong.err;
  // A program with its line is read without a warning.
  const Outcome versioned =
      run({"--from", "qasm"},
          "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[1];\nh q[0];\n");
  EXPECT_EQ(versioned.status, 0);
  EXPECT_EQ(versioned.err, "");

  // A malformed program: one error line with line and column, no output.
  const Outcome bad =
      run({"--format", "gatecount"}, "OPENQASM 2.0;\nqreg q[1];\nfoo q[0];\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "zemble-print: <stdin>:3:1: unknown gate 'foo'\n");

  // An error after the first gates: nothing is printed either, whether the
  // format is written as the gates are read (ASCII, drawings) or once the
  // whole program has been read (counts, depth).
  for (const char* format : {"ascii", "gatecount", "depth", "svg", "diagram"}) {
    const Outcome late =
        run({"--format", format},
            "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\nh q[0];\n"
            "cx q[0],q[1];\nh q[2];\n");
    EXPECT_EQ(late.status, 1) << format;
    EXPECT_EQ(late.out, "") << format;
    EXPECT_EQ(late.err,
              "zemble-print: <stdin>:6:3: index 2 is out of range for 'q' of size 2\n")
        << format;
  }

  // Something without an OpenQASM form: nothing on standard output.
  const Outcome none =
      run({"--format", "qasm"}, "Inputs: 0:Cbit\nCNot(0)\nOutputs: 0:Cbit\n\n");
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(
      none.err,
      "zemble-print: write_qasm: main circuit, gate 1: a classical not has no OpenQASM 2 "
      "form\n");
  EXPECT_EQ(run({"--from", "basic"}).status, 2);
}

}  // namespace

TEST(ZemblePrint, ReadsOpenQasm3ByItsVersionLine) {
  // Loops of 10^6 around 10^6: counted and measured without expanding them.
  const std::string program =
      "OPENQASM 3.0;\ninclude \"stdgates.inc\";\nqubit[2] q;\n"
      "for uint i in [1:1000000] { for uint j in [1:1000000] { h q[0]; cx q[0], q[1]; } "
      "}\n";
  const Outcome depth = run({"--format", "depth"}, program);
  EXPECT_EQ(depth.status, 0) << depth.err;
  EXPECT_NE(depth.out.find("2000000000000"), std::string::npos) << depth.out;
  // --from qasm follows the version line; --from qasm3 reads a program without one.
  const Outcome counts = run({"--format", "gatecount", "--from", "qasm"}, program);
  EXPECT_EQ(counts.status, 0) << counts.err;
  EXPECT_NE(counts.out.find("1000000000000"), std::string::npos) << counts.out;
  const std::string unversioned = "include \"stdgates.inc\";\nqubit q;\npow(3) @ x q;\n";
  EXPECT_EQ(run({"--from", "qasm3", "--format", "gatecount"}, unversioned).status, 0);
  EXPECT_EQ(run({"--format", "gatecount"}, unversioned).status, 1);
  const Outcome bad = run({}, "OPENQASM 3;\nqubit q;\nwhile (true) { x q; }\n");
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err,
            "zemble-print: <stdin>:3:1: a while loop ('while') is not supported\n");
}

TEST(ZemblePrint, WritesOpenQasm3) {
  // A repeated, inverted, controlled call is one line.
  const std::string program =
      "OPENQASM 3.0;\ninclude \"stdgates.inc\";\nqubit[2] q;\ngate g a { h a; t a; }\n"
      "for uint i in [1:1000] { ctrl @ inv @ g q[0], q[1]; }\n";
  const Outcome written = run({"--format", "qasm3"}, program);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out,
            "OPENQASM 3.0;\ninclude \"stdgates.inc\";\nqubit[2] q;\n"
            "gate g a0 {\n  h a0;\n  t a0;\n}\n"
            "gate for_5_1 a0,a1 {\n  ctrl @ inv @ g a0,a1;\n}\n"
            "pow(1000) @ for_5_1 q[0],q[1];\n");
  const Outcome counts = run({"--format", "gatecount"}, written.out);
  const Outcome counts_before = run({"--format", "gatecount"}, program);
  EXPECT_EQ(counts.out, counts_before.out);
}
