// Folded drawings: where the cuts fall, how the wires, numbers and labels go
// on across a cut, the entry points that take a fold, and folded documents
// read by the real tools (qpdf, poppler, ghostscript, xmllint).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "drawing_support.hpp"
#include "test_support.hpp"
#include "tool_support.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/layout.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/render/file.hpp"
#include "zemble/core/services.hpp"

using namespace zemble;
using zemble::testing::error_message;
using zemble::testing::pos;
using zemble::testing::ps_lines;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Wiretype Q = Wiretype::Qbit;

Gate h(Wire w) { return QGate{.name = "H", .targets = {w}}; }
Gate cnot(Wire target, Wire control) {
  return QGate{.name = "not", .targets = {target}, .controls = {pos(control)}};
}

Arity qubits(Wire n) {
  Arity a;
  for (Wire w = 0; w < n; ++w) a[w] = Q;
  return a;
}

TEST(Fold, CutsFallBetweenColumns) {
  struct Case {
    const char* what;
    std::vector<Gate> gates;
    std::int64_t columns;
    std::vector<Band> bands;
    std::vector<double> x;
  };
  const Gate comment = Comment{"c", false, {}};
  const Case cases[] = {
      {"no gates: one empty band", {}, 1, {{0, 0, 0.0}}, {}},
      {"a column of one-wire gates stays whole",
       {h(0), h(1), h(0)},
       1,
       {{0, 2, 1.5}, {2, 3, 1.5}},
       {0, 0, 0}},
      {"a wide gate after a one-wire column starts the next band",
       {h(0), cnot(1, 0)},
       1,
       {{0, 1, 1.5}, {1, 2, 1.5}},
       {0, 0}},
      {"the band after the cut is laid out from 0",
       {h(0), cnot(1, 0), h(0)},
       2,
       {{0, 2, 3.0}, {2, 3, 1.5}},
       {0, 1.5, 0}},
      {"a comment has a column of its own",
       {comment, h(0), h(0)},
       1,
       {{0, 1, 1.5}, {1, 2, 1.5}, {2, 3, 1.5}},
       {0, 0, 0}},
      {"exactly k columns: one band",
       {cnot(0, 1), cnot(1, 0), cnot(0, 1)},
       3,
       {{0, 3, 4.5}},
       {0, 1.5, 3.0}},
      {"a multiple of k: full bands",
       {cnot(0, 1), cnot(1, 0), h(0), h(1), cnot(0, 1)},
       2,
       {{0, 2, 3.0}, {2, 5, 3.0}},
       {0, 1.5, 0, 0, 1.5}},
  };
  for (const Case& c : cases) {
    const FoldedLayout f = fold_layout(pdf(), c.gates, c.columns);
    ASSERT_EQ(f.bands.size(), c.bands.size()) << c.what;
    for (std::size_t b = 0; b < c.bands.size(); ++b) {
      EXPECT_EQ(f.bands[b].first, c.bands[b].first) << c.what << ", band " << b;
      EXPECT_EQ(f.bands[b].last, c.bands[b].last) << c.what << ", band " << b;
      EXPECT_EQ(f.bands[b].xend, c.bands[b].xend) << c.what << ", band " << b;
    }
    EXPECT_EQ(f.x, c.x) << c.what;
  }
}

// A mixed circuit cut at several widths: the bands follow one another over
// the whole gate list, each holds at most k columns, and each is laid out
// exactly as its gates alone would be (with an xoff whose multiples are not
// exact, so that any other arithmetic would show).
TEST(Fold, EachBandIsItsGatesLaidOutAlone) {
  std::vector<Gate> gates;
  for (int i = 0; i < 60; ++i) {
    gates.push_back(h(i % 3));
    if (i % 4 == 0) gates.push_back(cnot((i + 1) % 5, i % 5));
    if (i % 7 == 0) gates.push_back(Comment{"x", false, {}});
    gates.push_back(h(3 + i % 2));
  }
  FormatStyle style = pdf();
  style.xoff = 1.1;
  const double whole = assign_x_coordinates(style, gates, 0.0).xend;
  for (std::int64_t k : {1, 2, 3, 7, 1000}) {
    const FoldedLayout f = fold_layout(style, gates, k);
    ASSERT_EQ(f.x.size(), gates.size());
    std::size_t next = 0;
    double columns = 0;
    for (const Band& band : f.bands) {
      EXPECT_EQ(band.first, next) << k;
      EXPECT_LT(band.first, band.last) << k;
      next = band.last;
      const std::vector<Gate> alone(gates.begin() + band.first,
                                    gates.begin() + band.last);
      const ColumnLayout own = assign_x_coordinates(style, alone, 0.0);
      EXPECT_EQ(band.xend, own.xend) << k;
      EXPECT_LE(band.xend, static_cast<double>(k) * style.xoff + 1e-9) << k;
      EXPECT_EQ(std::vector<double>(f.x.begin() + band.first, f.x.begin() + band.last),
                own.x)
          << k;
      columns += band.xend / style.xoff;
    }
    EXPECT_EQ(next, gates.size()) << k;
    EXPECT_NEAR(columns, whole / style.xoff, 1e-6) << k;
  }
}

TEST(Fold, ColumnsOfAFold) {
  FormatStyle wide = pdf();
  wide.xoff = 2.0;
  FormatStyle flat = pdf();
  flat.xoff = 0.0;
  EXPECT_EQ(fold_columns(pdf(), NoFold{}), 0);
  EXPECT_EQ(fold_columns(pdf(), FoldColumns{7}), 7);
  EXPECT_EQ(fold_columns(pdf(), FoldToPaper{}), 50);
  EXPECT_EQ(fold_columns(wide, FoldToPaper{}), 37);
  EXPECT_EQ(fold_columns(flat, FoldToPaper{}), 1);
  EXPECT_EQ(error_message([] { fold_columns(pdf(), FoldColumns{0}); }),
            "cannot fold a drawing at 0 columns: a page holds 1 column or more");
  EXPECT_EQ(error_message([] { render_bcircuit(pdf(), BCircuit{}, FoldColumns{-3}); }),
            "cannot fold a drawing at -3 columns: a page holds 1 column or more");

  // A full band at the paper width fits 792 points; one column more would not.
  for (const FormatStyle& style : {pdf(), wide}) {
    const std::int64_t k = paper_columns(style);
    std::vector<Gate> gates;
    for (std::int64_t i = 0; i < 3 * k; ++i) gates.push_back(cnot(0, 1));
    const BCircuit bc{Circuit{qubits(2), gates, qubits(2), 2}, {}};
    const render::Document doc = render_bcircuit(style, bc, FoldToPaper{});
    ASSERT_EQ(doc.size(), 3u);
    for (const render::Page& page : doc) EXPECT_LE(page.width, paper_width);
    const render::Document more = render_bcircuit(style, bc, FoldColumns{k + 1});
    EXPECT_GT(more[0].width, paper_width);
  }
}

// Two qubits; the CNOT fills band 1, and in band 2 wire 1 is measured and
// wire 0 discarded. Band 1 draws both single lines to its right end, band 2
// from its left end to the gates, then the bit on.
TEST(Fold, WiresGoOnAcrossTheCut) {
  const BCircuit bc{
      Circuit{qubits(2), {cnot(1, 0), QMeas{1}, QDiscard{0}}, {{1, Wiretype::Cbit}}, 2},
      {}};
  const render::Document doc = render_bcircuit(ps(), bc, FoldColumns{1});
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(ps_lines(doc[0].drawing),
            "[Scale]\n[Translate]\n[SetLineWidth]\n"
            "0.0 0.0 0.0 1.0 line\n"
            "-1.5 1.0 1.5 1.0 line\n-1.5 0.0 1.5 0.0 line\n"
            "0.0 1.0 dot\n0.0 0.0 oplus\n"
            "1.5 1.2 1.5 1.9 dashedline\n1.5 -0.2 1.5 -0.9 dashedline\n");
  EXPECT_EQ(ps_lines(doc[1].drawing),
            "[Scale]\n[Translate]\n[SetLineWidth]\n"
            "-1.5 0.0 0.0 0.0 line\n-1.5 1.0 0.0 1.0 line\n"
            "0.0 0.03 1.5 0.03 line\n0.0 -0.03 1.5 -0.03 line\n"
            "(meas) 0.0 0.0 gate\n0.0 1.0 bar\n"
            "-1.5 1.2 -1.5 1.9 dashedline\n-1.5 -0.2 -1.5 -0.9 dashedline\n"
            "(0) -1.4 1.015 rlabel\n(1) -1.4 0.015 rlabel\n");
  for (const render::Page& page : doc) {
    EXPECT_EQ(page.width, 50.0);
    EXPECT_EQ(page.height, 30.0);
  }
}

// The generic form of a cut mark draws the dashes of the prolog's
// dashedline (0.3 on, 0.2 off, begun half a dash in), up or down.
TEST(Fold, CutMarkDashes) {
  struct Case {
    double y0, y1;
    std::vector<std::pair<double, double>> dashes;
  };
  const Case cases[] = {
      {1.2, 1.9, {{1.2, 1.35}, {1.55, 1.85}}},
      {-0.2, -0.9, {{-0.2, -0.35}, {-0.55, -0.85}}},
      {0.0, 1.1, {{0.0, 0.15}, {0.35, 0.65}, {0.85, 1.1}}},
  };
  for (const Case& c : cases) {
    const render::Drawing d = render_cut(2.0, c.y0, c.y1);
    ASSERT_EQ(d.size(), 1u);
    const auto& sub = std::get<render::Subroutine>(d[0]);
    const render::Drawing& g = sub.drawing;
    ASSERT_EQ(g.size(), 2 * c.dashes.size() + 1) << c.y0;
    for (std::size_t i = 0; i < c.dashes.size(); ++i) {
      const auto& from = std::get<render::Moveto>(g[2 * i]);
      const auto& to = std::get<render::Lineto>(g[2 * i + 1]);
      EXPECT_EQ(from.x, 2.0);
      EXPECT_EQ(to.x, 2.0);
      EXPECT_NEAR(from.y, c.dashes[i].first, 1e-12) << c.y0 << " dash " << i;
      EXPECT_NEAR(to.y, c.dashes[i].second, 1e-12) << c.y0 << " dash " << i;
    }
    EXPECT_EQ(g.back(), render::Step(render::Stroke{}));
  }
  EXPECT_EQ(ps_lines(render_cut(2.0, 1.2, 1.9)), "2.0 1.2 2.0 1.9 dashedline\n");
  EXPECT_TRUE(render_cut(2.0, 1.0, 1.0).empty());
}

// A subroutine of three inputs folded after three columns: the heading names
// the part; band 2 numbers the inputs still alive (wire 1 was discarded and
// begun again), tags wire 0 with its label, wire 1 (whose label went with
// it) and wire 2 with their numbers, and numbers the outputs on its right.
TEST(Fold, NumbersAndLabelsRepeat) {
  TypedSubroutine def;
  def.body = OCircuit{{0, 1, 2},
                      Circuit{qubits(3),
                              {Comment{"in", false, {{0, "a"}, {1, "b"}}}, QDiscard{1},
                               QInit{false, 1}, cnot(2, 0)},
                              qubits(3),
                              3},
                      {2, 0}};
  BCircuit bc;
  bc.subroutines[BoxId{"f", "Q"}] = def;
  const render::Document doc = render_bcircuit(ps(), bc, FoldColumns{3});
  ASSERT_EQ(doc.size(), 3u);  // the main page, then the subroutine's two bands
  for (int part = 1; part <= 2; ++part) {
    const render::Drawing& d = doc[part].drawing;
    const std::string name = "f, shape Q, part " + std::to_string(part) + " of 2";
    EXPECT_EQ(d[0], render::Step(render::Comment{"drawing commands for " + name}));
    EXPECT_EQ(std::get<render::TextStep>(d[4])->text, "Subroutine " + name + ":");
    // The heading keeps clear of the cut marks: of the right one (x 4.5) in
    // the first band, of the left one (x -1.5) in the second.
    const render::TextBox& heading = *std::get<render::TextStep>(d[4]);
    EXPECT_EQ(heading.x0, part == 1 ? -1.5 : -1.25) << part;
    EXPECT_EQ(heading.x1, part == 1 ? 4.25 : 1.5) << part;
  }
  const std::string first = ps_lines(doc[1].drawing);
  EXPECT_NE(first.find("(1) -1.5 2.0 lnumber\n(2) -1.5 1.0 lnumber\n"
                       "(3) -1.5 0.0 lnumber\n"
                       "4.5 2.2 4.5 2.9 dashedline\n4.5 -0.2 4.5 -0.9 dashedline\n"),
            std::string::npos)
      << first;
  EXPECT_EQ(first.find("rnumber"), std::string::npos) << first;
  const std::string second = ps_lines(doc[2].drawing);
  EXPECT_NE(second.find("0.0 2.0 dot\n0.0 0.0 oplus\n"
                        "-1.5 2.2 -1.5 2.9 dashedline\n"
                        "-1.5 -0.2 -1.5 -0.9 dashedline\n"
                        "(1) -1.5 2.0 lnumber\n(3) -1.5 0.0 lnumber\n"
                        "(a) -1.4 2.015 rlabel\n(1) -1.4 1.015 rlabel\n"
                        "(2) -1.4 0.015 rlabel\n"
                        "(1) 1.5 0.0 rnumber\n(2) 1.5 2.0 rnumber\n"),
            std::string::npos)
      << second;
}

// A circuit that fits one band is drawn as if not folded, byte for byte.
TEST(Fold, OneBandIsTheUnfoldedPage) {
  TypedSubroutine def;
  def.body = OCircuit{{0}, Circuit{qubits(1), {h(0)}, qubits(1), 1}, {0}};
  BCircuit bc{Circuit{qubits(3),
                      {Comment{"go", false, {{0, "x"}}}, cnot(1, 0), h(2), QMeas{2}},
                      qubits(3),
                      3},
              {{BoxId{"g", "Q"}, def}}};
  for (const Fold& fold : {Fold{FoldToPaper{}}, Fold{FoldColumns{4}}})
    EXPECT_EQ(render_bcircuit(pdf(), bc, fold), render_bcircuit(pdf(), bc));
  EXPECT_EQ(render_bcircuit(pdf(), bc, FoldColumns{2}).size(), 3u);
}

TEST(Fold, TextFormatsAndEpsRefuseAFold) {
  const DBCircuit<Unit> c = dbcircuit_of_bcircuit(BCircuit{});
  std::ostringstream out;
  EXPECT_EQ(error_message([&] {
              print_dbcircuit(ASCII{}, FoldColumns{3}, errmsg_prefix("mine: "), c, out);
            }),
            "mine: cannot fold ASCII output: only drawings fold");
  EXPECT_EQ(error_message([&] {
              print_dbcircuit(GateCount{}, FoldToPaper{}, errmsg_prefix("mine: "), c,
                              out);
            }),
            "mine: cannot fold GateCount output: only drawings fold");
  // An EPS file holds one page: the later bands would be lost.
  EXPECT_EQ(error_message([&] {
              print_dbcircuit(EPS{}, FoldColumns{3}, errmsg_prefix("mine: "), c, out);
            }),
            "mine: cannot fold EPS output: an EPS file holds one page");
  EXPECT_EQ(error_message(
                [&] { print_bcircuit_format(eps(), FoldToPaper{}, BCircuit{}, out); }),
            "cannot fold EPS output: an EPS file holds one page");
  EXPECT_EQ(out.str(), "");
  print_dbcircuit(ASCII{}, NoFold{}, errmsg_identity(), c, out);
  EXPECT_NE(out.str(), "");
}

// ---------------------------------------------------------------------------
// Folded documents in the real tools.

using zemble::testing::have_tool;
using zemble::testing::run;
using zemble::testing::TempDir;
using zemble::testing::write_file;

// Eight labelled qubits and 300 gates of many kinds: 125 columns, three
// pages at the paper width.
BCircuit three_hundred_gates() {
  std::vector<std::pair<Wire, std::string>> labels;
  for (Wire w = 0; w < 8; ++w) labels.emplace_back(w, "q[" + std::to_string(w) + "]");
  std::vector<Gate> gates{Comment{"start", false, labels}};
  for (int i = 0; gates.size() < 300; ++i) {
    const Wire w = i % 8;
    gates.push_back(h(w));
    if (i % 3 == 0) gates.push_back(cnot((w + 3) % 8, w));
    if (i % 5 == 0)
      gates.push_back(
          QRot{.name = "R(%)", .parameter = 0.25 * i, .targets = {(w + 1) % 8}});
    if (i % 11 == 0) gates.push_back(QGate{.name = "swap", .targets = {w, (w + 5) % 8}});
  }
  gates.resize(300);
  return BCircuit{Circuit{qubits(8), gates, qubits(8), 8}, {}};
}

TEST(Fold, FoldedDocumentsInTheTools) {
  for (const char* tool : {"gs", "qpdf", "pdfinfo", "pdftotext", "xmllint"})
    ASSERT_TRUE(have_tool(tool)) << tool << " is missing (scripts/install-deps)";
  TempDir dir;
  const BCircuit bc = three_hundred_gates();
  const render::Document doc = render_bcircuit(pdf(), bc, FoldToPaper{});
  ASSERT_GE(doc.size(), 3u);

  std::ostringstream pdf_bytes;
  print_bcircuit_format(pdf(), FoldToPaper{}, bc, pdf_bytes);
  const std::string pdf_path = dir.file("folded.pdf");
  write_file(pdf_path, pdf_bytes.str());
  const auto check = run("qpdf --check " + pdf_path);
  EXPECT_EQ(check.status, 0) << check.output;
  const auto info = run("pdfinfo -f 1 -l 99 " + pdf_path + " | tr -s ' '");
  EXPECT_NE(info.output.find("Pages: " + std::to_string(doc.size()) + "\n"),
            std::string::npos)
      << info.output;
  for (std::size_t p = 0; p < doc.size(); ++p) {
    EXPECT_LE(doc[p].width, 792.0);
    EXPECT_LE(doc[p].height, 595.0);
    char line[64];
    std::snprintf(line, sizeof line, "Page %zu size: %g x 90 pts", p + 1, doc[p].width);
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
    // Every page tells which wire is which.
    const std::string n = std::to_string(p + 1);
    const auto text = run("pdftotext -f " + n + " -l " + n + " " + pdf_path + " -");
    for (const char* label : {"q[0]", "q[4]", "q[7]"})
      EXPECT_NE(text.output.find(label), std::string::npos)
          << "page " << n << ": " << label << "\n"
          << text.output;
  }

  std::ostringstream ps_bytes;
  print_bcircuit_format(ps(), FoldToPaper{}, bc, ps_bytes);
  EXPECT_NE(ps_bytes.str().find("%%Pages: " + std::to_string(doc.size()) + "\n"),
            std::string::npos);
  const std::string ps_path = dir.file("folded.ps");
  write_file(ps_path, ps_bytes.str());
  const auto gs = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + ps_path);
  EXPECT_EQ(gs.status, 0) << gs.output;
  EXPECT_EQ(gs.output, "");

  std::ostringstream svg_bytes;
  print_bcircuit_format(defaultStyle(render::Format_SVG{}), FoldToPaper{}, bc, svg_bytes);
  const std::string svg_path = dir.file("folded.svg");
  write_file(svg_path, svg_bytes.str());
  const auto lint = run("xmllint --noout " + svg_path);
  EXPECT_EQ(lint.status, 0) << lint.output;
}

}  // namespace
