// Whole drawn documents: the PostScript of a circuit holding every gate kind
// against its golden file, and every format through the real tools that
// read it (ghostscript, qpdf, poppler, xmllint, rsvg-convert).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/render/file.hpp"
#include "zemble/render/pdf.hpp"
#include "zemble/core/services.hpp"

using namespace zemble;
using zemble::testing::neg;
using zemble::testing::pos;

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

constexpr Wiretype Q = Wiretype::Qbit;
constexpr Wiretype C = Wiretype::Cbit;

// Five wires: 0-2 qubits, 3 a qubit measured on the way, 4 a bit; every gate
// kind, controls of both signs, a call of a boxed subroutine and a comment
// with labels. The subroutine page numbers its inputs and outputs.
BCircuit every_kind() {
  SubroutineCall call;
  call.subroutine = BoxId{"twist", "(Q,Q)"};
  call.input_wires = {1, 2};
  call.output_wires = {2, 1};
  call.input_arity = call.output_arity = {{1, Q}, {2, Q}};
  call.controls = {neg(0)};
  call.repetitions.count = 2;
  TypedSubroutine twist;
  twist.body = OCircuit{{0, 1},
                        Circuit{{{0, Q}, {1, Q}},
                                {QGate{.name = "swap", .targets = {0, 1}},
                                 QGate{.name = "T", .inverse = true, .targets = {1}}},
                                {{0, Q}, {1, Q}},
                                2},
                        {1, 0}};
  Circuit c;
  c.inputs = {{0, Q}, {1, Q}, {2, Q}, {3, Q}, {4, C}};
  c.gates = {
      Comment{"ENTER: f(x)", false, {{0, "x[0]"}, {1, "x[1]"}}},
      QGate{.name = "H", .targets = {0}},
      QGate{.name = "not", .targets = {1}, .controls = {pos(0), neg(2)}},
      QGate{.name = "multinot", .targets = {1, 2}, .controls = {pos(0)}},
      QGate{.name = "swap", .targets = {0, 2}, .controls = {pos(1)}},
      QGate{.name = "W", .inverse = true, .targets = {1, 2}, .generalized_controls = {0}},
      QGate{.name = "trace", .targets = {0}},
      QRot{.name = "exp(-i%Z)", .parameter = 0.25, .targets = {2}, .controls = {neg(1)}},
      GPhase{.t = 1.5, .anchors = {1}, .controls = {pos(0)}},
      CNot{.target = 4, .controls = {pos(4)}},
      CSwap{.first = 4, .second = 4},
      QPrep{4},
      QUnprep{4},
      QMeas{3},
      CInit{true, 5},
      CGate{.name = "if", .output = 6, .inputs = {3, 4, 3}},
      CGateInv{.name = "xor", .output = 6, .inputs = {3, 4}},
      CTerm{false, 5},
      CDiscard{3},
      QInit{false, 3},
      QTerm{false, 3},
      DTerm{true, 4},
      QDiscard{2},
      call,
      Comment{"EXIT", true, {}},
  };
  c.outputs = {{0, Q}, {1, Q}};
  c.wire_count = 7;
  return BCircuit{c, {{BoxId{"twist", "(Q,Q)"}, twist}}};
}

// A file of the temporary directory, deleted when the test ends.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& name)
      : path(::testing::TempDir() + "drawing_" + std::to_string(getpid()) + "_" + name) {}
  ~TempFile() { std::remove(path.c_str()); }
  void write(const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }
};

// Runs a command line (paths are ours, without blanks or quotes) and returns
// its exit status and what it printed on both outputs.
struct ToolRun {
  int status;
  std::string output;
};
ToolRun run(const std::string& command) {
  ToolRun r{-1, ""};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  r.status = pclose(p);
  return r;
}

std::string written(const FormatStyle& style, const BCircuit& bc) {
  std::ostringstream out;
  render::render_custom_file(out, style.renderformat, drawing_custom(style),
                             render_bcircuit(style, bc));
  return out.str();
}

TEST(DrawnDocuments, GoldenPostScript) {
  std::string ps_text = written(ps(), every_kind());
  // Nothing depends on the date: the document is compared whole.
  EXPECT_EQ(ps_text.find("%%CreationDate"), std::string::npos);
  EXPECT_EQ(ps_text, zemble::testing::golden("drawing_every_kind.ps"));
  if (std::getenv("ZEMBLE_UPDATE_GOLDEN"))
    std::ofstream(std::string(ZEMBLE_TEST_DATA) + "/drawing_every_kind.ps",
                  std::ios::binary)
        << ps_text;
}

TEST(DrawnDocuments, PostScriptAndEpsRunInGhostscript) {
  const TempFile ps_file("every.ps");
  ps_file.write(written(ps(), every_kind()));
  const ToolRun r =
      run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage " + ps_file.path);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "");

  const TempFile eps_file("every.eps");
  const std::string eps_text = written(eps(), every_kind());
  eps_file.write(eps_text);
  // The main page: 7 wires, 23 columns.
  const render::Page main = render_bcircuit(eps(), every_kind())[0];
  EXPECT_NE(
      eps_text.find("%%BoundingBox: 0 0 " + std::to_string(int(main.width)) + " 80\n"),
      std::string::npos)
      << main.width;
  const ToolRun e =
      run("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=nullpage " + eps_file.path);
  EXPECT_EQ(e.status, 0) << e.output;
  EXPECT_EQ(e.output, "");
}

TEST(DrawnDocuments, PdfPagesAndTexts) {
  const BCircuit bc = every_kind();
  const render::Document doc = render_bcircuit(pdf(), bc);
  const TempFile pdf_file("every.pdf");
  pdf_file.write(written(pdf(), bc));
  const ToolRun check = run("qpdf --check " + pdf_file.path);
  EXPECT_EQ(check.status, 0) << check.output;

  const ToolRun info = run("pdfinfo -f 1 -l 2 " + pdf_file.path);
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Pages:           2\n"), std::string::npos) << info.output;
  for (int i = 0; i < 2; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "Page    %d size:  %g x %g pts", i + 1, doc[i].width,
                  doc[i].height);
    EXPECT_NE(info.output.find(line), std::string::npos) << line << "\n" << info.output;
  }
  EXPECT_EQ(doc[1].width, (3.0 + 1.5 + 2) * 10);  // two columns in the subroutine
  EXPECT_EQ(doc[1].height, 30.0);

  const ToolRun text = run("pdftotext -raw " + pdf_file.path + " -");
  EXPECT_EQ(text.status, 0) << text.output;
  for (const char* label :
       {"exp(-i0.25Z)", "W 1*", "W 2*", "meas", "prep", "if,else", "then", "xor*",
        "twist(x2), shape (Q,Q) 1", "Subroutine twist, shape (Q,Q):", "T*", "x[0]",
        "f(x)", "EXIT*", "1.5"})
    EXPECT_NE(text.output.find(label), std::string::npos) << label << "\n" << text.output;
}

// The drawing with every symbol as the subroutine it stands for, which the
// PDF writer draws inline.
render::Drawing inline_symbols(const render::Drawing& drawing) {
  render::Drawing out;
  for (const render::Step& s : drawing) {
    if (const auto* symbol = std::get_if<render::Symbol>(&s)) {
      render::Subroutine sub = render::symbol_subroutine(*symbol);
      out.push_back(render::Subroutine{inline_symbols(sub.drawing), sub.custom});
    } else if (const auto* block = std::get_if<render::Block>(&s)) {
      out.push_back(render::Block{inline_symbols(block->drawing)});
    } else if (const auto* sub = std::get_if<render::Subroutine>(&s)) {
      out.push_back(render::Subroutine{inline_symbols(sub->drawing), sub->custom});
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// The PDF writer draws a repeated symbol once, as a form, and places it at
// each further use. Every page here holds its drawing twice, the second one
// above the first, so that every symbol repeats; its pixels must be those of
// the same page drawn without forms. (Ghostscript renders them to the same
// pixels; poppler may place a few glyphs a fraction of a pixel apart, as the
// sums of form and placement round differently.)
TEST(DrawnDocuments, PdfFormsOfSymbolsLookLikeTheirDrawings) {
  render::Document placed, drawn;
  for (const render::Page& page : render_bcircuit(pdf(), every_kind())) {
    const render::Drawing twice = {
        render::Block{page.drawing},
        render::Block{{render::Translate{0, page.height}, render::Block{page.drawing}}}};
    placed.push_back({page.width, 2 * page.height, twice});
    drawn.push_back({page.width, 2 * page.height, inline_symbols(twice)});
  }
  const std::string with_forms = render::document_to_pdf(render::custom(), placed);
  const std::string without = render::document_to_pdf(render::custom(), drawn);
  EXPECT_NE(with_forms.find("/Subtype /Form"), std::string::npos);
  EXPECT_EQ(without.find("/Subtype /Form"), std::string::npos);

  const TempFile a("placed.pdf"), b("drawn.pdf");
  a.write(with_forms);
  b.write(without);
  const ToolRun check = run("qpdf --check " + a.path);
  EXPECT_EQ(check.status, 0) << check.output;
  for (std::size_t i = 1; i <= placed.size(); ++i) {
    const std::string n = std::to_string(i);
    const TempFile pa("placed-" + n + ".pgm"), pb("drawn-" + n + ".pgm");
    for (const auto& [pdf_file, picture] : {std::pair{&a, &pa}, std::pair{&b, &pb}}) {
      const ToolRun r = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r100 -dFirstPage=" +
                            n + " -dLastPage=" + n + " -sOutputFile=" + picture->path + " " +
                            pdf_file->path);
      ASSERT_EQ(r.status, 0) << r.output;
    }
    std::ifstream fa(pa.path, std::ios::binary), fb(pb.path, std::ios::binary);
    const std::string pixels_a{std::istreambuf_iterator<char>(fa), {}};
    const std::string pixels_b{std::istreambuf_iterator<char>(fb), {}};
    EXPECT_GT(pixels_a.size(), 1000u);
    EXPECT_TRUE(pixels_a == pixels_b) << "page " << n << " differs";
  }
}

TEST(DrawnDocuments, SvgParsesAndRenders) {
  const TempFile svg_file("every.svg");
  svg_file.write(written(defaultStyle(render::Format_SVG{}), every_kind()));
  const ToolRun lint = run("xmllint --noout " + svg_file.path);
  EXPECT_EQ(lint.status, 0) << lint.output;
  const TempFile png("every.png");
  const ToolRun render = run("rsvg-convert -o " + png.path + " " + svg_file.path);
  EXPECT_EQ(render.status, 0) << render.output;
}

// The preview writes the PDF into the temporary directory, shows it and
// deletes it. The viewer here checks the file it is given.
TEST(DrawnDocuments, PreviewShowsThePdfAndDeletesIt) {
  const std::string dir =
      ::testing::TempDir() + "drawing_preview_" + std::to_string(getpid());
  ASSERT_EQ(run("mkdir -p " + dir).status, 0);
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", dir.c_str(), 1);
  setenv("ZEMBLE_PDF_VIEWER", "qpdf --check", 1);
  preview_dbcircuit(errmsg_identity(), dbcircuit_of_bcircuit(every_kind()));
  EXPECT_EQ(run("ls -A " + dir).output, "");
  // A circuit that reads a bit is refused before anything is written.
  DBCircuit<Unit> reads{{{0, C}}, [](ReadWriteConsumer& k) {
                          k.read(0);
                          return DBResult<Unit>{{{0, C}}, 1, {}};
                        }};
  try {
    preview_dbcircuit(errmsg_prefix("mine: "), reads);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "mine: operation not permitted for PDF preview: reading the value of wire 0 at "
        "run time");
  }
  EXPECT_EQ(run("ls -A " + dir).output, "");
  unsetenv("ZEMBLE_PDF_VIEWER");
  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  run("rmdir " + dir);
}

}  // namespace
