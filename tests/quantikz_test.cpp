#include "zemble/printing/quantikz.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tool_support.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/drawing/style.hpp"
#include "zemble/qasm/reader.hpp"

namespace zemble {
namespace {

using zemble::testing::read_file;

BCircuit circuit_of(const std::string& path) {
  return bcircuit_of_ascii(read_file(ZEMBLE_TEST_DATA "/" + path));
}

const std::string begin = "\\begin{quantikz}[row sep={0.9cm,between origins}]\n";

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// A small circuit of most symbols: labels escaped, controls positive and
// negative, one box over adjacent wires in order and numbered boxes
// otherwise, a wire that turns classical at a measurement and controls a
// gate from there, a comment as a slice, a discarded wire that ends.
TEST(Quantikz, SmallCircuitAsGolden) {
  const BCircuit c = circuit_of("quantikz_small.circuit");
  const std::string fragment = quantikz_of_bcircuit(c, {.fragment = true});
  EXPECT_EQ(fragment, read_file(ZEMBLE_TEST_DATA "/quantikz_small.tex"));
  EXPECT_EQ(quantikz_of_bcircuit(c),
            "\\documentclass[border=6pt,varwidth=500cm]{standalone}\n"
            "\\usepackage[T1]{fontenc}\n"
            "\\usepackage{quantikz}\n"
            "\\begin{document}\n" +
                fragment + "\\end{document}\n");
}

// Folded, there is one environment per page of the drawing folded the same
// way, each as many columns wide as its page (a page is (columns + 1) x
// xoff + 2 units wide, in tens of points): the label column, the gate
// columns and the column where the wires end.
// A program read from OpenQASM is laid out as its drawing is: declarations
// and the reader's bookkeeping take no column.
TEST(Quantikz, FoldsWhereTheDrawingFolds) {
  const double xoff = pdf().xoff;
  const BCircuit program =
      read_qasm(read_file(ZEMBLE_TEST_DATA "/qasm/roundtrip/teleport.qasm"));
  for (const BCircuit& c : {circuit_of("diagram_every_kind.circuit"), program})
    for (const Fold& fold : {Fold{NoFold{}}, Fold{FoldColumns{1}}, Fold{FoldColumns{3}},
                             Fold{FoldColumns{7}}, Fold{FoldToPaper{}}}) {
      const render::Document pages = render_bcircuit(pdf(), c, fold);
      const std::string tex = quantikz_of_bcircuit(c, {.fragment = true, .fold = fold});
      ASSERT_EQ(count(tex, begin), pages.size());
      std::size_t at = 0;
      for (const render::Page& page : pages) {
        at = tex.find(begin, at) + begin.size();
        const std::string first_row = tex.substr(at, tex.find('\n', at) - at);
        const auto columns = std::lround((page.width / 10 - 2) / xoff) - 1;
        EXPECT_EQ(static_cast<long>(count(first_row, " & ")), columns + 1) << first_row;
      }
    }
  // A later band labels the wires alive at its start: the latest label,
  // else the wire's number.
  const BCircuit c = circuit_of("diagram_every_kind.circuit");
  const std::string folded =
      quantikz_of_bcircuit(c, {.fragment = true, .fold = FoldColumns{3}});
  const auto second = folded.find(begin, 1);
  EXPECT_EQ(folded.substr(second, begin.size() + 43),
            begin + "\\lstick{x[0]} & \\ctrl{2} & \\targX{} \\vqw{2}");
}

TEST(Quantikz, LabelsAreEscaped) {
  struct Case {
    const char* name;  // as the ASCII format writes it
    const char* cell;
  };
  const Case cases[] = {
      {"H", "\\gate{H}"},
      {"a_b", "\\gate{\\text{a\\_b}}"},
      {"50%", "\\gate{\\text{50\\%}}"},
      {"x^2 & {y} # ~$",
       "\\gate{\\text{x\\textasciicircum{}2 \\& \\{y\\} \\# \\textasciitilde{}\\$}}"},
      {"\\\\", "\\gate{\\text{\\textbackslash{}}}"},
      {"<|>", "\\gate{\\text{\\textless{}\\textbar{}\\textgreater{}}}"},
      {"θ☃é", "\\gate{\\text{\\ensuremath{\\theta}?é}}"},
  };
  for (const Case& k : cases) {
    const BCircuit c = bcircuit_of_ascii(std::string("Inputs: 0:Qbit\nQGate[\"") +
                                         k.name + "\"](0)\nOutputs: 0:Qbit\n");
    const std::string tex = quantikz_of_bcircuit(c, {.fragment = true});
    EXPECT_EQ(tex, begin + " & " + k.cell + " & \\qw\n\\end{quantikz}\n\n") << k.name;
  }
}

TEST(Quantikz, RefusesAMatrixTooLargeForLatex) {
  BCircuit c;
  c.circuit.wire_count = 600'000;
  c.circuit.inputs = {{0, Wiretype::Qbit}};
  c.circuit.outputs = {{0, Wiretype::Qbit}};
  try {
    quantikz_of_bcircuit(c);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write the main circuit for quantikz: a matrix of 600000 wires by 2 "
              "columns is more than 1000000 cells; fold it into narrower bands");
  }
}

// The documents compile with pdflatex and the quantikz package where they
// are installed: the whole document of every kind of gate, folded, and the
// fragment inside a document of the user's.
TEST(Quantikz, CompilesWithPdflatex) {
  if (!zemble::testing::have_tool("pdflatex") ||
      zemble::testing::run("kpsewhich quantikz.sty").status != 0)
    GTEST_SKIP() << "no pdflatex with the quantikz package";
  const zemble::testing::TempDir dir;
  const BCircuit c = circuit_of("diagram_every_kind.circuit");
  const std::pair<std::string, std::string> documents[] = {
      {quantikz_of_bcircuit(c, {.fold = FoldColumns{6}}), "twist"},
      {"\\documentclass{article}\n\\usepackage{quantikz}\n\\begin{document}\nA "
       "circuit:\n\n" +
           quantikz_of_bcircuit(circuit_of("quantikz_small.circuit"),
                                {.fragment = true}) +
           "\\end{document}\n",
       "50%"},
  };
  for (const auto& [doc, word] : documents) {
    zemble::testing::write_file(dir.file("c.tex"), doc);
    const auto r = zemble::testing::run("cd " + dir.path().string() +
                                        " && pdflatex -interaction=nonstopmode "
                                        "-halt-on-error c.tex </dev/null");
    EXPECT_EQ(r.status, 0) << r.output.substr(
        r.output.size() > 3000 ? r.output.size() - 3000 : 0);
    const auto text = zemble::testing::run("pdftotext " + dir.file("c.pdf") + " -");
    EXPECT_NE(text.output.find(word), std::string::npos) << text.output;
  }
}

}  // namespace
}  // namespace zemble
