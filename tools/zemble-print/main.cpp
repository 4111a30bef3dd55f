// zemble-print [--format FORMAT] [--from ascii|qasm|qasm3] [--fold COLUMNS|auto]
//              [--width N] [--scale X] [--style default|paper] [--font-size PT]
//              [--gate-width PT] [--ascii-art] [FILE]:
// reads a circuit in the ASCII circuit format or an OpenQASM 2.0 or 3 program
// from FILE (standard input when FILE is absent or "-") and prints it in the
// format named by FORMAT: a keyword of format_enum, "svg" (the drawing in the
// default style as SVG), "depth" (the depth report of print_depth_dbcircuit),
// "qasm" (an OpenQASM 2.0 program), "qasm3" (an OpenQASM 3 program) or "diagram" (the
// text diagram of print_diagram_dbcircuit, folded to --width N, else to the width of the
// terminal on standard output, else to COLUMNS, else 80; --ascii-art draws
// it in plain ASCII); default ascii. --scale X displays an SVG drawing at X
// pixels per point, and enlarges the other drawings X times; --style paper,
// --font-size and --gate-width size a drawing (drawing/sizes.hpp). A document whose first
// statement is an OPENQASM line is read as OpenQASM unless --from says otherwise. --fold
// folds a drawing (pdf, ps, svg, preview) into pages of at most COLUMNS gate
// columns, or of as many as fit A4 and US letter landscape with "auto".
//
// Exit status: 0 on success, 1 on any error (the document cannot be read or
// is malformed, printing fails), 2 on a usage error. A malformed document
// gives one line on standard error, "zemble-print: FILE:LINE: ...", and
// nothing on standard output; an error while printing is written after what
// was already printed.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tool_input.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/ascii/stream_reader.hpp"
#include "zemble/printing/depth.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/reader3.hpp"
#include "zemble/qasm/writer.hpp"
#include "zemble/render/fonts.hpp"
#include "zemble/terminal/diagram.hpp"

namespace {

constexpr std::string_view prefix = "zemble-print: ";
// Our own outputs, beside the formats of format_enum.
constexpr std::string_view qasm_keyword = "qasm";
constexpr std::string_view qasm3_keyword = "qasm3";
constexpr std::string_view diagram_keyword = "diagram";
constexpr const char* usage_line =
    "usage: zemble-print [--format FORMAT] [--from ascii|qasm|qasm3] [--fold "
    "COLUMNS|auto] "
    "[--width N] [--scale X] [--style default|paper] [--font-size PT] [--gate-width PT] "
    "[--ascii-art] [FILE]\n";

// A drawing in the default style written as SVG, displayed at `scale`
// pixels per point.
zemble::Format svg_format(double scale = zemble::Format_SVG{}.scale) {
  return zemble::CustomStyle{zemble::defaultStyle(zemble::Format_SVG{.scale = scale})};
}

// The formats by keyword: those of the library, then svg.
const std::vector<std::pair<std::string, zemble::Format>>& formats() {
  static const auto table = [] {
    auto t = zemble::format_enum();
    t.emplace_back("svg", svg_format());
    return t;
  }();
  return table;
}

std::string format_keywords() {
  std::string s;
  for (const auto& [keyword, format] : formats()) {
    if (!s.empty()) s += ", ";
    s += keyword;
  }
  return s + ", " + std::string(qasm_keyword) + ", " + std::string(qasm3_keyword) + ", " +
         std::string(diagram_keyword);
}

void print_help() {
  std::cout
      << usage_line
      << "\n"
         "Reads a circuit in the ASCII circuit format or an OpenQASM 2.0 or 3\n"
         "program from FILE, or from standard input when FILE is absent or \"-\", and "
         "prints\n"
         "it in FORMAT.\n"
         "\n"
         "  --format FORMAT  one of "
      << format_keywords()
      << "\n"
         "                   (default ascii)\n"
         "  --from LANGUAGE  read FILE as ascii (the ASCII circuit format), qasm\n"
         "                   (OpenQASM, of the version its first line names) or\n"
         "                   qasm3 (OpenQASM 3, for a program without that line);\n"
         "                   by default a document whose first statement is an\n"
         "                   OPENQASM line is read as that version of OpenQASM\n"
         "  --fold COLUMNS   fold a drawing (pdf, ps, svg, preview) into pages of\n"
         "                   at most COLUMNS gate columns each; \"auto\" fits the\n"
         "                   pages to A4 and US letter landscape\n"
         "  --width N        with --format diagram: fold the diagram to N columns\n"
         "                   (by default the terminal's width, else COLUMNS, else 80)\n"
         "  --scale X        with --format svg: display the drawing at X pixels per\n"
         "                   point (default "
      << zemble::Format_SVG{}.scale
      << ");\n"
         "                   with pdf, ps, eps: enlarge the drawing X times\n"
         "  --style STYLE    default, or paper: wires 24 points apart, gate labels\n"
         "                   of 12 points, wire labels of 7.2 points\n"
         "  --font-size PT   draw gate labels in PT points (other text in proportion)\n"
         "  --gate-width PT  shrink gate labels only when wider than PT points\n"
         "  --ascii-art      with --format diagram: plain ASCII characters in place\n"
         "                   of box drawing\n"
         "  --help           show this text\n"
         "\n"
         "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n";
}

// The width of a diagram without --width: the terminal's, else COLUMNS, else
// 80. A COLUMNS that is consulted and is not a positive number is named in a
// warning.
std::size_t diagram_width() {
  const zemble::TerminalWidth w =
      zemble::terminal_width(zemble::stdout_terminal_columns(), std::getenv("COLUMNS"));
  if (!w.warning.empty()) std::cerr << prefix << "warning: " << w.warning << "\n";
  return w.columns;
}

int usage_error(const std::string& what) {
  return zemble::tool::usage_error("zemble-print", usage_line, what);
}

int fail(std::string_view message) { return zemble::tool::fail("zemble-print", message); }

// A number that fills the whole text and is above 0, or nothing.
template <class Number>
std::optional<Number> parse_positive(const std::string& text) {
  Number n{};
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end || !(n > 0)) return std::nullopt;
  return n;
}

// The fold of "--fold COLUMNS|auto", or nothing when the text is neither.
std::optional<zemble::Fold> parse_fold(const std::string& text) {
  if (text == "auto") return zemble::FoldToPaper{};
  const auto columns = parse_positive<std::int64_t>(text);
  if (!columns) return std::nullopt;
  return zemble::FoldColumns{*columns};
}

int run(int argc, char** argv) {
  std::optional<zemble::Format> format;
  std::string format_name = "ascii";
  std::optional<std::string> file;
  std::string from = "auto";
  zemble::Fold fold = zemble::NoFold{};
  bool options_done = false;
  bool ascii_art = false;
  std::optional<std::size_t> width;
  std::optional<double> scale;
  std::optional<std::string> style_name;
  zemble::DrawingSizes sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::optional<std::string> value;
    bool missing = false;
    // Whether arg is the option `name` with a value ("--name V" or
    // "--name=V"); the value goes to `value`.
    auto valued = [&](const std::string& name) {
      value = zemble::tool::option_value(name, argc, argv, i, missing);
      return value.has_value();
    };
    if (options_done || arg.size() < 2 || arg[0] != '-') {
      if (file) return usage_error("more than one FILE given");
      file = arg;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      print_help();
      return std::cout.flush() ? 0 : fail("cannot write standard output");
    } else if (arg == "--ascii-art") {
      ascii_art = true;
    } else if (valued("--format")) {
      if (missing) return usage_error("--format needs a FORMAT");
      format_name = *value;
    } else if (valued("--from")) {
      if (missing) return usage_error("--from needs ascii, qasm or qasm3");
      from = *value;
      if (!zemble::tool::known_language(from))
        return usage_error("unknown input language \"" + from +
                           "\" (ascii, qasm or qasm3)");
    } else if (valued("--fold")) {
      if (missing) return usage_error("--fold needs COLUMNS or auto");
      const auto parsed = parse_fold(*value);
      if (!parsed)
        return usage_error(
            "--fold needs a number of columns (1 or more) or auto, not \"" + *value +
            "\"");
      fold = *parsed;
    } else if (valued("--width")) {
      if (missing) return usage_error("--width needs a number of columns");
      width = parse_positive<std::size_t>(*value);
      if (!width)
        return usage_error("--width needs a number of columns (1 or more), not \"" +
                           *value + "\"");
    } else if (valued("--scale")) {
      if (missing) return usage_error("--scale needs a number");
      scale = parse_positive<double>(*value);
      if (!scale || !std::isfinite(*scale))
        return usage_error("--scale needs a number above 0, not \"" + *value + "\"");
    } else if (valued("--style")) {
      if (missing) return usage_error("--style needs default or paper");
      if (*value != "default" && *value != "paper")
        return usage_error("unknown style \"" + *value + "\" (default or paper)");
      style_name = *value;
    } else if (valued("--font-size") || valued("--gate-width")) {
      const bool font = arg.starts_with("--font-size");
      const std::string what = font ? "--font-size" : "--gate-width";
      if (missing) return usage_error(what + " needs a number of points");
      const auto points = parse_positive<double>(*value);
      if (!points || !std::isfinite(*points))
        return usage_error(what + " needs a number of points above 0, not \"" + *value +
                           "\"");
      (font ? sizes.font_size : sizes.gate_width) = *points;
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  for (const auto& [keyword, f] : formats())
    if (keyword == format_name) format = f;
  const bool to_qasm = format_name == qasm_keyword;
  const bool to_qasm3 = format_name == qasm3_keyword;
  const bool diagram = format_name == diagram_keyword;
  if (ascii_art && !diagram) return usage_error("--ascii-art needs --format diagram");
  if (width && !diagram) return usage_error("--width needs --format diagram");
  // The sizes of a drawing: the paper ones, then what the options change.
  const bool sized = style_name || sizes.font_size || sizes.gate_width;
  const bool svg = format_name == "svg";
  // With svg, --scale is the display scale of the picture instead.
  sizes =
      zemble::requested_sizes(style_name.value_or("default"), svg ? std::nullopt : scale,
                              sizes.font_size, sizes.gate_width);
  // The style of a drawing format, or nothing for the other formats.
  const std::optional<zemble::FormatStyle> drawing_style =
      !format                                        ? std::nullopt
      : std::holds_alternative<zemble::PDF>(*format) ? std::optional(zemble::pdf())
      : std::holds_alternative<zemble::PS>(*format)  ? std::optional(zemble::ps())
      : std::holds_alternative<zemble::EPS>(*format) ? std::optional(zemble::eps())
      : svg                                          ? std::optional(zemble::defaultStyle(
                                                           zemble::Format_SVG{scale.value_or(zemble::Format_SVG{}.scale)}))
                                                     : std::nullopt;
  if ((scale || sized) && !drawing_style)
    return usage_error(std::string(scale
                                       ? "--scale applies"
                                       : "--style, --font-size and --gate-width apply") +
                       " to the formats pdf, ps, eps and svg, not " + format_name);
  if (scale && svg) format = svg_format(*scale);
  const bool print_sized = drawing_style && ((scale && !svg) || sized);
  if (!format && !to_qasm && !to_qasm3 && !diagram)
    return usage_error("unknown format \"" + format_name + "\" (one of " +
                       format_keywords() + ")");

  // The reports and summaries, which are written once the stream has ended.
  const bool written_at_end =
      format && (std::holds_alternative<zemble::GateCount>(*format) ||
                 std::holds_alternative<zemble::Depth>(*format) ||
                 std::holds_alternative<zemble::Summary>(*format) ||
                 std::holds_alternative<zemble::SummaryJSON>(*format));
  // Only drawings fold; EPS holds one page, so a fold would lose the others.
  if (!std::holds_alternative<zemble::NoFold>(fold) &&
      (!format || written_at_end || std::holds_alternative<zemble::ASCII>(*format) ||
       std::holds_alternative<zemble::EPS>(*format)))
    return usage_error("--fold applies to the formats pdf, ps, svg and preview, not " +
                       format_name);

  // PDF, PostScript and EPS embed their fonts; without the font files they
  // name them, and the user is told why.
  if (format && (std::holds_alternative<zemble::PDF>(*format) ||
                 std::holds_alternative<zemble::PS>(*format) ||
                 std::holds_alternative<zemble::EPS>(*format))) {
    const std::vector<std::string> missing = zemble::render::missing_font_files();
    if (!missing.empty()) {
      std::string names;
      for (const std::string& m : missing) names += (names.empty() ? "" : ", ") + m;
      std::cerr << prefix << "warning: fonts not embedded, " << names << " missing from "
                << zemble::render::font_directory()
                << " (the package fonts-urw-base35 has them)\n";
    }
  }

  const std::string path = file.value_or("-");
  zemble::tool::Input input = zemble::tool::read_all(path);
  if (!input.error.empty()) return fail(input.error);

  const std::string name = zemble::tool::input_name(path);
  // Prints a circuit in the chosen format (depth is our own report).
  auto print_circuit = [&](const zemble::DBCircuit<zemble::Unit>& circuit) {
    const zemble::ErrMsgFn e = zemble::errmsg_prefix(std::string(prefix));
    if (to_qasm) {
      zemble::write_qasm_dbcircuit(std::cout, circuit);
    } else if (to_qasm3) {
      zemble::write_qasm3_dbcircuit(std::cout, circuit);
    } else if (diagram) {
      zemble::DiagramOptions options;
      options.ascii_art = ascii_art;
      options.width = width ? *width : diagram_width();
      zemble::print_diagram_dbcircuit(e, circuit, options, std::cout);
    } else if (print_sized) {
      zemble::print_dbcircuit_format(*drawing_style, fold, sizes, e, circuit, std::cout);
    } else {
      zemble::print_dbcircuit(*format, fold, e, circuit, std::cout, std::cin);
    }
  };
  // Prints a checked stream: a document with an error is refused before
  // anything is printed (the stream is made inside the outer try); an error
  // while printing comes after what was already printed.
  // A program without its version line is read as the ASCII format; when it
  // looks like OpenQASM otherwise, its errors say so and that --from qasm
  // reads it as OpenQASM 2.0.
  std::string ascii_hint;
  auto print_stream = [&](auto make_stream) {
    try {
      const zemble::DBCircuit<zemble::Unit> stream = make_stream();
      try {
        print_circuit(stream);
      } catch (const std::exception& e) {
        std::cout.flush();
        return fail(e.what() + ascii_hint);
      }
    } catch (const zemble::Error& e) {
      return fail(e.what() + ascii_hint);
    }
    if (!std::cout.flush()) return fail("cannot write standard output");
    return 0;
  };
  if (zemble::tool::reads_as_qasm3(from, input.text)) {
    // Loops and definitions are read as boxes, so the circuit read whole is
    // as small as the program's text.
    return print_stream([&] {
      return zemble::dbcircuit_of_bcircuit(zemble::read_qasm3(input.text, name));
    });
  }
  const bool qasm_input = zemble::tool::reads_as_qasm(from, input.text);
  if (qasm_input) {
    // The program is checked as a whole before anything is printed; the
    // printers then take its gates as they are read, so the circuit is never
    // held. The counts and the depth are written once the stream has ended,
    // so an error comes before any output: they read the program once.
    const zemble::QasmVersionLine version =
        zemble::tool::version_line("zemble-print", from, name, input.text);
    return print_stream([&] {
      return written_at_end
                 ? zemble::qasm_dbcircuit_one_pass(input.text, name,
                                                   zemble::qasm_file_includes(), version)
                 : zemble::qasm_dbcircuit(input.text, name, zemble::qasm_file_includes(),
                                          version);
    });
  }
  if (from == "auto" &&
      (name.ends_with(".qasm") || zemble::looks_like_qasm_without_version(input.text))) {
    ascii_hint =
        " (" + name +
        " has no \"OPENQASM 2.0;\" line, so it was read as the ASCII format; --from qasm "
        "reads it as OpenQASM 2.0)";
  }
  // The document is checked as a whole before anything is printed; the
  // printers then take the main circuit's gates as they are parsed again, so
  // that only the text and the subroutines are held (the ASCII format too: it
  // is printed as it is read).
  return print_stream([&] {
    return zemble::ascii_dbcircuit(input.text, zemble::errmsg_prefix(name + ":"));
  });
}

}  // namespace

int main(int argc, char** argv) {
  return zemble::tool::run_main("zemble-print", run, argc, argv);
}
