// Programs read from OpenQASM, drawn as their readers expect: the register
// elements name the wires, declarations draw no text, a barrier is a dashed
// line across the qubits, and the reader's bookkeeping takes no column.
// Checked in the documents themselves, with pdftotext's word boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tool_support.hpp"
#include "zemble/analysis/depth.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/drawing/sizes.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/render/pdf.hpp"
#include "zemble/render/ps.hpp"
#include "zemble/render/svg.hpp"

using namespace zemble;
using zemble::testing::run;
using zemble::testing::TempDir;

namespace {

// Bernstein-Vazirani on 14 qubits: h on every qubit, a not of the last one
// controlled by every other qubit of the secret, h again, and each of the
// 13 qubits measured into its bit.
std::string bernstein_vazirani() {
  std::string p = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[14];\ncreg c[13];\n";
  p += "x q[13];\n";
  for (int i = 0; i < 14; ++i) p += "h q[" + std::to_string(i) + "];\n";
  for (int i = 0; i < 13; i += 2) p += "cx q[" + std::to_string(i) + "],q[13];\n";
  for (int i = 0; i < 13; ++i) p += "h q[" + std::to_string(i) + "];\n";
  for (int i = 0; i < 13; ++i)
    p += "measure q[" + std::to_string(i) + "] -> c[" + std::to_string(i) + "];\n";
  return p;
}

// Two quantum registers, a gate definition, barriers, a qubit measured and
// used again, a bit measured twice and a reset: every kind of the reader's
// bookkeeping.
const char* const every_bookkeeping =
    "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n"
    "gate majority a,b,c { cx c,b; cx c,a; barrier a,b,c; ccx a,b,c; }\n"
    "qreg q[3];\nqreg anc[1];\ncreg c[3];\n"
    "h q[0];\nmajority q[0],q[1],q[2];\nbarrier q[0],q[1];\ncx q[2],anc[0];\nbarrier q;\n"
    "measure q[0] -> c[0];\nmeasure q[1] -> c[1];\nmeasure q[2] -> c[2];\n"
    "ry(0.75) q[0];\nmeasure q[0] -> c[0];\nreset q[1];\nrx(0.5) q[1];\n";

using Word = zemble::testing::PdfWord;
using zemble::testing::pdf_words;

bool overlap(const Word& a, const Word& b) {
  return a.page == b.page && a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The words of the drawing of a program in a style, folded or not, written
// as PDF into `dir`.
std::vector<Word> drawn_words(const TempDir& dir, const std::string& program,
                              const FormatStyle& style, const Fold& fold = NoFold{}) {
  const std::string path = dir.file("drawing.pdf");
  zemble::testing::write_file(
      path, render::document_to_pdf(drawing_custom(style),
                                    render_bcircuit(style, read_qasm(program), fold)));
  return pdf_words(path);
}

bool has_word(const std::vector<Word>& words, const std::string& text) {
  return std::any_of(words.begin(), words.end(),
                     [&](const Word& w) { return w.text == text; });
}

class DrawnPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zemble::testing::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext missing";
  }
  TempDir dir;
};

// Each element of each register names its wire, once, and no text of the
// drawing covers another, in the default style, the paper style and folded.
TEST_F(DrawnPrograms, RegisterElementsNameTheWiresAndNoTextOverlaps) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> labels;
    FormatStyle style;
    Fold fold;
  };
  std::vector<std::string> bv_labels;
  for (int i = 0; i < 14; ++i) bv_labels.push_back("q[" + std::to_string(i) + "]");
  for (int i = 0; i < 13; ++i) bv_labels.push_back("c[" + std::to_string(i) + "]");
  const std::vector<std::string> every_labels{"q[0]", "q[1]", "q[2]", "anc[0]",
                                              "c[0]", "c[1]", "c[2]"};
  const FormatStyle paper = sized_style(pdf(), paper_sizes());
  const Case cases[] = {
      {"bv", bernstein_vazirani(), bv_labels, pdf(), NoFold{}},
      {"bv paper", bernstein_vazirani(), bv_labels, paper, NoFold{}},
      {"bookkeeping", every_bookkeeping, every_labels, pdf(), NoFold{}},
      {"bookkeeping paper", every_bookkeeping, every_labels, paper, NoFold{}},
      {"bookkeeping folded", every_bookkeeping, every_labels, pdf(), FoldColumns{3}},
  };
  for (const Case& c : cases) {
    const std::vector<Word> words = drawn_words(dir, c.program, c.style, c.fold);
    for (const std::string& label : c.labels)
      EXPECT_TRUE(has_word(words, label)) << c.name << ": " << label;
    for (const char* declared : {"qreg", "creg", "barrier"})
      EXPECT_FALSE(has_word(words, declared)) << c.name << ": " << declared;
    for (std::size_t i = 0; i < words.size(); ++i)
      for (std::size_t j = i + 1; j < words.size(); ++j)
        EXPECT_FALSE(overlap(words[i], words[j]))
            << c.name << ": " << words[i].text << " and " << words[j].text << " on page "
            << words[i].page;
  }
}

// The qubits are named at their left ends: the word of each is left of the
// first gate of the page, in the order of the rows.
TEST_F(DrawnPrograms, QubitNamesAtTheLeft) {
  const std::vector<Word> words = drawn_words(dir, bernstein_vazirani(), pdf());
  double first_gate = 1e9;
  for (const Word& w : words)
    if (w.text == "H") first_gate = std::min(first_gate, w.x0);
  double above = -1;
  for (int i = 0; i < 14; ++i) {
    const std::string name = "q[" + std::to_string(i) + "]";
    const auto it = std::find_if(words.begin(), words.end(),
                                 [&](const Word& w) { return w.text == name; });
    ASSERT_NE(it, words.end()) << name;
    EXPECT_LT(it->x1, first_gate) << name;
    EXPECT_GT(it->y0, above) << name;  // pdftotext counts y downward
    above = it->y0;
  }
}

// The reader's bookkeeping takes no column: the measurements of independent
// qubits share one, so the drawing has no more columns than the program's
// depth (11 here: x and h, seven cx, h, measure).
TEST(DrawnProgramWidth, NoWiderThanTheDepth) {
  const BCircuit bv = read_qasm(bernstein_vazirani());
  const mpz_class depth = depth_of_bcircuit(bv);
  ASSERT_EQ(depth, 11);
  const render::Document doc = render_bcircuit(pdf(), bv);
  ASSERT_EQ(doc.size(), 1u);
  // A page is (xend + xoff + 2) x 10 points wide, xend = columns * xoff.
  const double columns = (doc[0].width / 10 - 2 - pdf().xoff) / pdf().xoff;
  EXPECT_LE(columns, depth.get_d());
}

// A barrier is a dashed line across the qubits alive at its column, its own
// column, in the main circuit and in a gate definition's body; the
// PostScript draws it with the prolog's dashedline, SVG as one dashed stroke.
TEST(DrawnProgramBarrier, DashedLineAcrossTheQubits) {
  const BCircuit bc = read_qasm(every_bookkeeping);
  const std::string ps = render::document_to_ps(drawing_custom(zemble::ps()),
                                                render_bcircuit(zemble::ps(), bc));
  std::vector<std::string> dashed;
  for (std::size_t at = ps.find("dashedline\n"); at != std::string::npos;
       at = ps.find("dashedline\n", at + 1)) {
    const std::size_t line = ps.rfind('\n', at) + 1;
    dashed.push_back(ps.substr(line, at - line));
  }
  // Six rows (two more wires come later), q[0..2] and anc[0] on wires 0..3
  // at y 5..2; both barriers come before any measurement, in the columns
  // after h+majority and after cx.
  // The body's three wires are at y 2..0, its barrier after two cx.
  ASSERT_EQ(dashed.size(), 3u) << ps;
  EXPECT_EQ(dashed[0], "3.0 1.6 3.0 5.4 ");
  EXPECT_EQ(dashed[1], "6.0 1.6 6.0 5.4 ");
  EXPECT_EQ(dashed[2], "3.0 -0.4 3.0 2.4 ");

  auto count = [](const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + 1))
      ++n;
    return n;
  };
  const FormatStyle svg = defaultStyle(Format_SVG{});
  EXPECT_EQ(count(render::document_to_svg(drawing_custom(svg), render_bcircuit(svg, bc)),
                  "stroke-dasharray=\"0.3 0.2\" stroke-dashoffset=\"0.15\""),
            3u);
}

// A subroutine read from OpenQASM has an empty shape: its page is headed by
// its name alone.
TEST_F(DrawnPrograms, SubroutineHeadingWithoutShape) {
  const std::vector<Word> words = drawn_words(dir, every_bookkeeping, pdf());
  EXPECT_TRUE(has_word(words, "majority:"));
  EXPECT_FALSE(has_word(words, "shape"));
}

}  // namespace
