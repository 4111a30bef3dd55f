/*
 * Checks the printing layer: the text that styles and format values show, the keyword list of
 * formats, and the entry points that run a circuit function and write it as ASCII, a drawing
 * document or a report. Circuit functions are built with a Builder, and shape values such as
 * qubit, bit and vectors of them number the input wires in argument order. Formats that cannot
 * answer a read at run time must throw an Error, before writing anything, whose text starts with
 * the entry point's name and a phrase for the format. Every writer must turn a failed stream into
 * an Error that names the writer.
 */
#include "zemble/printing/formats.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "zemble/core/services.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/qasm/writer.hpp"

using namespace zemble;

namespace {

// The exact record text of pdf(), reused below at both precedences and inside CustomStyle. Any
// change to a default parameter of pdf(), or to how numbers are shown (0.02 appears as 2.0e-2),
// must be copied here.
const std::string default_pdf_text =
    "FormatStyle {renderformat = Format_PDF, backgroundcolor = Color_Gray 1.0, "
    "foregroundcolor = Color_Gray 0.0, linewidth = 2.0e-2, coffs = 3.0e-2, dotradius = "
    "0.15, "
    "oplusradius = 0.25, xoff = 1.5, gatepad = 0.3, gateheight = 0.8, crossradius = 0.2, "
    "stringbase = 0.25, barwidth = 0.1, barheight = 0.5, dwidth = 0.3, dheight = 0.4, "
    "maxgatelabelwidth = 1.1, maxlabelwidth = 0.7, maxnumberwidth = 0.7, "
    "gatefont = Font TimesRoman 0.5, commentfont = Font TimesRoman 0.3, "
    "commentcolor = Color_RGB 1.0 0.2 0.2, labelfont = Font TimesRoman 0.3, "
    "labelcolor = Color_RGB 0.0 0.0 1.0, numberfont = Font Helvetica 0.5, "
    "numbercolor = Color_RGB 0.0 0.7 0.0, subroutineshape = True}";

// The second argument of record_text acts as a precedence: at 0 the record is bare, at 11 it is
// wrapped in parentheses.
TEST(Style, ReadyMadeStylesAndTheirText) {
  EXPECT_EQ(record_text(pdf(), 0), default_pdf_text);
  EXPECT_EQ(record_text(pdf(), 11), "(" + default_pdf_text + ")");
  EXPECT_EQ(defaultStyle(Format_PS{}), ps());
  EXPECT_EQ(defaultStyle(Format_PDF{}), pdf());
  EXPECT_EQ(eps().renderformat, RenderFormat(Format_EPS{1}));
  EXPECT_NE(eps(), ps());

  FormatStyle s = eps();
  s.subroutineshape = false;
  // A negative number inside the record is shown in parentheses, as "Color_Gray (-1.0)".
  s.backgroundcolor = Color_Gray{-1.0};
  const std::string t = record_text(s, 0);
  EXPECT_EQ(t.rfind("FormatStyle {renderformat = Format_EPS 1, backgroundcolor = "
                    "Color_Gray (-1.0), ",
                    0),
            0u)
      << t;
  // "subroutineshape = False}" is 24 characters long, so this substr takes exactly the tail of the
  // record.
  EXPECT_EQ(t.substr(t.size() - 24), "subroutineshape = False}");
}

TEST(Formats, TextAndKeywords) {
  const std::pair<Format, const char*> cases[] = {
      {EPS{}, "EPS"},     {PDF{}, "PDF"},         {PS{}, "PS"},
      {ASCII{}, "ASCII"}, {Preview{}, "Preview"}, {GateCount{}, "GateCount"},
      {Depth{}, "Depth"}, {Summary{}, "Summary"}, {SummaryJSON{}, "SummaryJSON"},
  };
  // Formats without arguments show the same text at any precedence, because only a value that has
  // arguments needs parentheses.
  for (const auto& [f, text] : cases) {
    EXPECT_EQ(record_text(f, 0), text);
    EXPECT_EQ(record_text(f, 11), text);
  }
  // CustomStyle puts its style in parentheses, and at precedence 11 the whole value is wrapped
  // once more.
  const Format custom = CustomStyle{pdf()};
  EXPECT_EQ(record_text(custom, 0), "CustomStyle (" + default_pdf_text + ")");
  EXPECT_EQ(record_text(custom, 11), "(CustomStyle (" + default_pdf_text + "))");
  // A list is shown in brackets with no space after the commas.
  EXPECT_EQ(record_text(std::vector<Format>{PS{}, ASCII{}}, 0), "[PS,ASCII]");

  // The order matters, since format_enum is compared as a whole. "ps" and "postscript" both give
  // PS, so there are ten keywords for nine formats.
  const std::vector<std::pair<std::string, Format>> expected = {
      {"eps", EPS{}},
      {"pdf", PDF{}},
      {"ps", PS{}},
      {"postscript", PS{}},
      {"ascii", ASCII{}},
      {"preview", Preview{}},
      {"gatecount", GateCount{}},
      {"depth", Depth{}},
      {"summary", Summary{}},
      {"summary-json", SummaryJSON{}},
  };
  EXPECT_EQ(format_enum(), expected);
}

// A circuit function on one qubit and a list of two qubits.
std::vector<Qubit> rotate(Builder& b, std::pair<Qubit, std::vector<Qubit>> x) {
  // Applies H to the first qubit, then a not on each listed qubit controlled by it. Only the list
  // is returned, so the first qubit is not an output.
  b.hadamard(x.first);
  for (const Qubit& q : x.second) b.qnot_at(q, x.first);
  return x.second;
}

TEST(Formats, PrintUnaryAscii) {
  std::ostringstream out;
  // The shape numbers the inputs in order: the pair's first qubit is 0 and the vector's two qubits
  // are 1 and 2. The blank line after "Outputs" closes the listing.
  print_unary(ASCII{}, rotate, std::pair{qubit, std::vector<Qubit>(2)}, out);
  EXPECT_EQ(out.str(),
            "Inputs: 0:Qbit, 1:Qbit, 2:Qbit\n"
            "QGate[\"H\"](0)\n"
            "QGate[\"not\"](1) with controls=[+0]\n"
            "QGate[\"not\"](2) with controls=[+0]\n"
            "Outputs: 1:Qbit, 2:Qbit\n"
            "\n");
}

TEST(Formats, PrintGenericWithNoAndWithThreeArguments) {
  std::ostringstream none;
  const auto bell = [](Builder& b) {
    const Qubit x = b.hadamard(b.qinit(false));
    const Qubit y = b.qinit(false);
    b.qnot_at(y, x);
    return std::pair{x, y};
  };
  print_generic(ASCII{}, bell, none);  // no arguments: prints at once
  EXPECT_EQ(none.str(),
            "Inputs: none\nQInit0(0)\nQGate[\"H\"](0)\nQInit0(1)\n"
            "QGate[\"not\"](1) with controls=[+0]\nOutputs: 0:Qbit, 1:Qbit\n\n");

  std::ostringstream three;
  // Puts a Z on each qubit of v, controlled by a and the classical bit c, then discards c.
  const auto f = [](Builder& b, Qubit a, const std::vector<Qubit>& v, Bit c) {
    for (const Qubit& q : v) b.gate_Z(q, {a, c});
    b.cdiscard(c);
    return a;
  };
  // With arguments, print_generic returns a callable that prints when it is given the shapes. The
  // bit becomes input 3, shown as Cbit, and as a control it carries the "c" suffix in "+3c".
  print_generic(ASCII{}, f, three)(qubit, std::vector<Qubit>(2), bit);
  EXPECT_EQ(three.str(),
            "Inputs: 0:Qbit, 1:Qbit, 2:Qbit, 3:Cbit\n"
            "QGate[\"Z\"](1) with controls=[+0, +3c]\n"
            "QGate[\"Z\"](2) with controls=[+0, +3c]\n"
            "CDiscard(3)\n"
            "Outputs: 0:Qbit\n\n");
}

// Each argument type has a single shape, so print_simple needs no shape values. The inputs are
// numbered in parameter order: 0:Qbit, 1:Cbit, 2:Qbit. Measuring keeps wire 0 but turns it into a
// Cbit output.
Bit measure_pair(Builder& b, std::pair<Qubit, Bit> p, Qubit extra) {
  b.swap(p.first, extra);
  b.qdiscard(extra);
  b.cdiscard(p.second);
  return b.measure(p.first);
}

void nothing_in(Builder& b) { b.comment("empty"); }

TEST(Formats, PrintSimpleUsesTheOnlyShapeOfEachArgument) {
  std::ostringstream out;
  print_simple(ASCII{}, measure_pair, out);
  EXPECT_EQ(out.str(),
            "Inputs: 0:Qbit, 1:Cbit, 2:Qbit\n"
            "QGate[\"swap\"](0,2)\nQDiscard(2)\nCDiscard(1)\nQMeas(0)\n"
            "Outputs: 0:Cbit\n\n");

  std::ostringstream empty;
  // A function with no inputs and no outputs prints "none" on both lines.
  print_simple(ASCII{}, nothing_in, empty);
  EXPECT_EQ(empty.str(), "Inputs: none\nComment[\"empty\"]()\nOutputs: none\n\n");
}

TEST(Formats, BoxedCircuitPrintsItsSubroutineSection) {
  std::ostringstream out;
  const auto f = [](Builder& b, std::pair<Qubit, Qubit> p) {
    const auto flip = [](Builder& s, Qubit q) { return s.gate_X(q); };
    // Both calls use the same name and shape. The listing shows each call, the second with "(x2)"
    // for two repetitions and "*" for the inverse. The definition is printed once, after the main
    // circuit and a blank line.
    b.box("flip", flip, p.first);
    b.box("flip", flip, p.second, BoxCall{.inverse = true, .repetitions = 2});
    return p;
  };
  print_unary(ASCII{}, f, std::pair{qubit, qubit}, out);
  EXPECT_EQ(out.str(),
            "Inputs: 0:Qbit, 1:Qbit\n"
            "Subroutine[\"flip\", shape \"Q\"] (0) -> (0)\n"
            "Subroutine(x2)[\"flip\", shape \"Q\"]* (1) -> (1)\n"
            "Outputs: 0:Qbit, 1:Qbit\n"
            "\n"
            "Subroutine: \"flip\"\nShape: \"Q\"\nControllable: yes\n"
            "Inputs: 0:Qbit\nQGate[\"X\"](0)\nOutputs: 0:Qbit\n"
            "\n");
}

// Measures the first qubit and corrects the second by what it read.
Qubit read_and_correct(Builder& b, std::pair<Qubit, Qubit> p) {
  const Bit m = b.measure(p.first);
  // dynamic_lift needs the measured value while the circuit runs.
  if (b.dynamic_lift(m)) b.gate_Z(p.second);
  b.cdiscard(m);
  return p.second;
}

TEST(Formats, AsciiAsksForTheBitsARunReads) {
  std::ostringstream out;
  std::istringstream answers("1\n");
  // ASCII reads the answer from the given stream: it writes the prompt "# Value of wire 0: " and
  // echoes the value. "1" reads as True, so the Z gate is emitted.
  print_unary(ASCII{}, read_and_correct, std::pair{qubit, qubit}, out, answers);
  EXPECT_EQ(out.str(),
            "Inputs: 0:Qbit, 1:Qbit\nQMeas(0)\n# Value of wire 0: # Value: True\n"
            "QGate[\"Z\"](1)\nCDiscard(0)\nOutputs: 1:Qbit\n\n");
}

// The depth report of a circuit function through the entry points is the
// report of its circuit.
TEST(Formats, DepthOfACircuitFunction) {
  auto f = [](Builder& b, Qubit x, Qubit y) {
    // Traced depth: H(x) is 1, T(x) is 2, the not on y controlled by x is 3, and T(y) is 4. The
    // two T gates lie on one chain, so the T-depth is 2.
    b.hadamard(x);
    b.gate_T(x);
    b.qnot_at(y, x);
    b.gate_T(y);
    return std::pair{x, y};
  };
  std::ostringstream out;
  print_generic(Depth{}, f, out)(qubit, qubit);
  EXPECT_EQ(out.str(), "Depth: 4\nT-depth: 2\n");
}

TEST(Formats, StaticFormatsRefuseReadsWithTheirPrefixes) {
  // A CustomStyle over ps() counts as graphical rendering, like PDF, EPS and PS.
  const std::pair<Format, std::string> cases[] = {
      {PDF{}, "print_unary: operation not permitted during graphical rendering: "},
      {EPS{}, "print_unary: operation not permitted during graphical rendering: "},
      {PS{}, "print_unary: operation not permitted during graphical rendering: "},
      {CustomStyle{ps()},
       "print_unary: operation not permitted during graphical rendering: "},
      {Preview{}, "print_unary: operation not permitted for PDF preview: "},
      {GateCount{}, "print_unary: operation not permitted during gate count: "},
      {Depth{}, "print_unary: operation not permitted during depth computation: "},
  };
  for (const auto& [format, prefix] : cases) {
    std::ostringstream out;
    try {
      print_unary(format, read_and_correct, std::pair{qubit, qubit}, out);
      ADD_FAILURE() << record_text(format, 0) << ": no error";
    } catch (const Error& e) {
      const std::string what = e.what();
      // After the prefix the message must name the wire that was read, here wire 0.
      EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
      EXPECT_NE(what.find("wire 0", prefix.size()), std::string::npos) << what;
    }
    // Nothing may be written before the read fails, so the stream stays empty.
    EXPECT_EQ(out.str(), "") << record_text(format, 0);
  }
  // The other entry points put their own names first.
  try {
    print_generic(PDF{}, read_and_correct)(std::pair{qubit, qubit});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind(
            "print_generic: operation not permitted during graphical rendering: ", 0),
        0u)
        << e.what();
  }
  try {
    // print_errmsg takes a function that builds the message; here it puts "mine: " in front.
    print_errmsg([](std::string s) { return "mine: " + s; }, Preview{}, read_and_correct,
                 std::pair{qubit, qubit});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(
        std::string(e.what()).rfind("mine: operation not permitted for PDF preview: ", 0),
        0u)
        << e.what();
  }
}

// The drawing formats: each writes the document of its style with the
// drawing prolog; EPS only the main circuit's page.
TEST(Formats, DrawingFormats) {
  // A main circuit on one qubit wire whose only gate is a call of subroutine "sub" with shape "Q".
  // The body of "sub" is a single H.
  const BCircuit boxed = [] {
    TypedSubroutine def;
    def.body = ocircuit_of_circuit(Circuit{{{0, Wiretype::Qbit}},
                                           {QGate{"H", false, {0}, {}, {}, false}},
                                           {{0, Wiretype::Qbit}},
                                           1});
    SubroutineCall call;
    call.subroutine = BoxId{"sub", "Q"};
    call.input_wires = call.output_wires = {0};
    call.input_arity = call.output_arity = {{0, Wiretype::Qbit}};
    return BCircuit{Circuit{{{0, Wiretype::Qbit}}, {call}, {{0, Wiretype::Qbit}}, 1},
                    {{BoxId{"sub", "Q"}, def}}};
  }();
  const DBCircuit<Unit> dbc = dbcircuit_of_bcircuit(boxed);
  auto printed = [&](const Format& f) {
    std::ostringstream out;
    print_dbcircuit(f, errmsg_identity(), dbc, out);
    return out.str();
  };
  const std::string ps_text = printed(PS{});
  EXPECT_EQ(ps_text.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_NE(ps_text.find("%%Creator: Zemble"), std::string::npos);
  // The prolog is the style's parameters followed directly by the subroutine definitions.
  EXPECT_NE(ps_text.find(ps_parameters(ps()) + ps_subroutines()), std::string::npos);
  // One page for the main circuit and one for "sub".
  EXPECT_NE(ps_text.find("%%Pages: 2"), std::string::npos);
  // The call is drawn as a gate labelled with the subroutine's name and shape.
  EXPECT_NE(ps_text.find("(sub, shape Q) 0.0 0.0 gate\n"), std::string::npos);

  const std::string eps_text = printed(EPS{});
  EXPECT_EQ(eps_text.rfind("%!PS-Adobe-3.0 EPSF-3.0\n", 0), 0u);
  EXPECT_NE(eps_text.find("(sub, shape Q) 0.0 0.0 gate\n"), std::string::npos);
  // EPS holds only the main page, so neither the subroutine's title nor its H gate appears.
  EXPECT_EQ(eps_text.find("Subroutine sub"), std::string::npos);
  EXPECT_EQ(eps_text.find("(H) 0.0 0.0 gate"), std::string::npos);

  EXPECT_EQ(printed(PDF{}).rfind("%PDF-", 0), 0u);
  // A custom style draws in its own render format and parameters.
  FormatStyle svg = defaultStyle(Format_SVG{});
  // A custom style draws in its own render format, so an SVG style gives XML.
  EXPECT_EQ(printed(CustomStyle{svg}).rfind("<?xml", 0), 0u);
  FormatStyle thick = ps();
  thick.linewidth = 0.5;
  // The changed line width appears in the parameter block of the prolog.
  EXPECT_NE(printed(CustomStyle{thick}).find("% some parameters\n0.5 setlinewidth\n"),
            std::string::npos);

  std::ostringstream direct;
  print_bcircuit_format(ps(), boxed, direct);
  // print_bcircuit_format with ps() writes the same bytes as the PS format does through
  // print_dbcircuit.
  EXPECT_EQ(direct.str(), ps_text);
}

// A stream buffer that accepts nothing, like a full disk.
struct FullDisk : std::streambuf {
  // Refusing every character makes each write set badbit on the stream that uses this buffer.
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

// Every writer fails the same way on a stream that takes nothing, and on one
// that throws: an Error naming the writer, never a silent success.
TEST(Output, EveryWriterReportsAFailedStream) {
  BCircuit boxed;
  boxed.circuit.inputs = {{0, Wiretype::Qbit}};
  boxed.circuit.outputs = boxed.circuit.inputs;
  boxed.circuit.wire_count = 1;
  boxed.circuit.gates.push_back(QGate{"H", false, {0}, {}, {}, false});
  const DBCircuit<Unit> dynamic = dbcircuit_of_bcircuit(boxed);
  const ErrMsgFn plain = [](std::string m) { return m; };
  struct Case {
    std::string name;
    std::function<void(std::ostream&)> write;
    std::string message;
  };
  const auto format = [&](Format f) {
    // The closure holds dynamic and plain by reference. It is only called inside this test, while
    // both still exist.
    return [&dynamic, &plain, f](std::ostream& out) {
      print_dbcircuit(f, plain, dynamic, out);
    };
  };
  // Every expected message is the writer's name followed by this same suffix.
  const std::string failed = ": writing the output failed";
  const std::vector<Case> cases = {
      {"ascii", format(ASCII{}), "ASCII output" + failed},
      {"pdf", format(PDF{}), "document output" + failed},
      {"ps", format(PS{}), "document output" + failed},
      {"eps", format(EPS{}), "document output" + failed},
      {"gate count", format(GateCount{}), "gate count report" + failed},
      {"depth", format(Depth{}), "depth report" + failed},
      {"qasm", [&](std::ostream& out) { write_qasm(out, boxed); }, "write_qasm" + failed},
      {"qasm stream", [&](std::ostream& out) { write_qasm_dbcircuit(out, dynamic); },
       "write_qasm" + failed},
  };
  for (const Case& c : cases) {
    for (const bool throwing : {false, true}) {
      FullDisk buf;
      std::ostream out(&buf);
      // In the throwing run the ostream raises std::ios_base::failure on badbit. The writer must
      // turn that into the same Error as well.
      if (throwing) out.exceptions(std::ios_base::badbit);
      // If the writer returns without an error, "no error" stays here and fails the comparison.
      std::string message = "no error";
      try {
        c.write(out);
      } catch (const Error& e) {
        message = e.what();
      }
      EXPECT_EQ(message, c.message) << c.name << (throwing ? " (throwing)" : "");
    }
  }
}

}  // namespace
