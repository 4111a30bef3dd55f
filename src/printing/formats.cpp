/*
 * Chooses how a circuit is output for each Format. The text formats (ASCII, gate count, depth and
 * both summaries) go to their own printers, EPS, PDF, PS and custom styles are rendered as
 * drawings with embedded fonts, and previews go through a PDF drawing. Overloads without a fold
 * pass NoFold, and a fold is refused for every text format and for EPS. The sized variants resize
 * the style, fit FoldToPaper to the enlarged page and scale the pages after rendering. The file
 * also names formats for messages and maps command-line words to formats.
 */
#include "zemble/printing/formats.hpp"

#include "zemble/ascii/printer.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/drawing/fold.hpp"
#include "zemble/drawing/pages.hpp"
#include "zemble/printing/depth.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/printing/summary.hpp"
#include "zemble/render/file.hpp"
#include "zemble/render/png.hpp"
#include "zemble/render/preview.hpp"

namespace zemble {

// p is the precedence handed to record_ctor for CustomStyle, which shows its style; every other
// format is a bare name.
std::string record_text(const Format& format, int p) {
  return std::visit(
      Overload{
          [](const EPS&) -> std::string { return "EPS"; },
          [](const PDF&) -> std::string { return "PDF"; },
          [](const PS&) -> std::string { return "PS"; },
          [](const ASCII&) -> std::string { return "ASCII"; },
          [](const Preview&) -> std::string { return "Preview"; },
          [](const GateCount&) -> std::string { return "GateCount"; },
          [](const Depth&) -> std::string { return "Depth"; },
          [](const Summary&) -> std::string { return "Summary"; },
          [](const SummaryJSON&) -> std::string { return "SummaryJSON"; },
          [&](const CustomStyle& c) { return record_ctor(p, "CustomStyle", c.style); },
      },
      format);
}

const std::vector<std::pair<std::string, Format>>& format_enum() {
  // Both "ps" and "postscript" give PS; CustomStyle has no entry, as it carries a style value.
  static const std::vector<std::pair<std::string, Format>> table = {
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
  return table;
}

void print_dbcircuit(const Format& format, const ErrMsgFn& errmsg,
                     const DBCircuit<Unit>& circuit, std::ostream& out,
                     std::istream& in) {
  // No fold, so the drawing is rendered in one piece.
  print_dbcircuit(format, NoFold{}, errmsg, circuit, out, in);
}

void print_dbcircuit(const Format& format, const Fold& fold, const ErrMsgFn& errmsg,
                     const DBCircuit<Unit>& circuit, std::ostream& out,
                     std::istream& in) {
  // Text has no pages to fold: a fold asked of it is refused, not ignored.
  auto unfolded = [&] {
    // Any fold other than NoFold throws, naming the format.
    if (!std::holds_alternative<NoFold>(fold))
      throw Error(errmsg("cannot fold " + record_text(format, 0) +
                         " output: only drawings fold"));
  };
  // The fixed drawing formats are their ready-made styles; standard output
  // is a byte stream on this system, so PDF needs no switch to binary mode.
  std::visit(
      Overload{
          [&](const ASCII&) {
            unfolded();
            // Only the ASCII printer is handed the input stream.
            print_dbcircuit_ascii(errmsg, circuit, out, in);
          },
          [&](const GateCount&) {
            unfolded();
            print_gatecounts_dbcircuit(errmsg, circuit, out);
          },
          [&](const Depth&) {
            unfolded();
            print_depth_dbcircuit(errmsg, circuit, out);
          },
          [&](const Summary&) {
            unfolded();
            print_summary_dbcircuit(errmsg, circuit, false, out);
          },
          [&](const SummaryJSON&) {
            unfolded();
            print_summary_dbcircuit(errmsg, circuit, true, out);
          },
          [&](const Preview&) { preview_dbcircuit(fold, errmsg, circuit); },
          [&](const EPS&) { print_dbcircuit_format(eps(), fold, errmsg, circuit, out); },
          [&](const PDF&) { print_dbcircuit_format(pdf(), fold, errmsg, circuit, out); },
          [&](const PS&) { print_dbcircuit_format(ps(), fold, errmsg, circuit, out); },
          [&](const CustomStyle& c) {
            // A custom style is used as given, through the same path as the fixed drawing formats.
            print_dbcircuit_format(c.style, fold, errmsg, circuit, out);
          },
      },
      format);
}

void print_dbcircuit_format(const FormatStyle& style, const ErrMsgFn& errmsg,
                            const DBCircuit<Unit>& circuit, std::ostream& out) {
  print_dbcircuit_format(style, NoFold{}, errmsg, circuit, out);
}

namespace {

// A printed drawing carries the programs of its fonts, so that it shows and
// prints the same everywhere and passes the checks of publishers.
render::Custom printed_custom(const FormatStyle& style) {
  // Starts from the drawing's own settings and only adds font embedding.
  render::Custom custom = drawing_custom(style);
  custom.embed_fonts = true;
  return custom;
}

// An EPS file holds one page, so the bands of a folded page after the first
// would be lost: a fold asked of EPS is refused.
void check_foldable(const FormatStyle& style, const Fold& fold, const ErrMsgFn& errmsg) {
  // Only the EPS render format refuses a fold; PDF and PS accept any fold.
  if (!std::holds_alternative<NoFold>(fold) &&
      std::holds_alternative<render::Format_EPS>(style.renderformat))
    throw Error(errmsg("cannot fold EPS output: an EPS file holds one page"));
}

// The drawing of a sized style, its pages enlarged by sizes.scale;
// FoldToPaper fits the enlarged pages.
render::Document sized_document(const FormatStyle& sized, const Fold& fold,
                                const DrawingSizes& sizes, const ErrMsgFn& errmsg,
                                const DBCircuit<Unit>& circuit) {
  // FoldToPaper becomes a fixed column count computed for the enlarged page, so the folded bands
  // fit the paper after scaling; other folds pass unchanged.
  const Fold fitted = std::holds_alternative<FoldToPaper>(fold)
                          ? Fold{FoldColumns{paper_columns(sized, sizes.scale)}}
                          : fold;
  // The circuit is rendered in the sized style first, then every page is scaled by sizes.scale.
  return scaled_document(render_dbcircuit(sized, errmsg, circuit, fitted), sizes.scale);
}

}  // namespace

void print_dbcircuit_format(const FormatStyle& style, const Fold& fold,
                            const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit,
                            std::ostream& out) {
  // The fold is refused before any rendering, so nothing is written to out.
  check_foldable(style, fold, errmsg);
  render::render_custom_file(out, style.renderformat, printed_custom(style),
                             render_dbcircuit(style, errmsg, circuit, fold));
}

void print_dbcircuit_format(const FormatStyle& style, const Fold& fold,
                            const DrawingSizes& sizes, const ErrMsgFn& errmsg,
                            const DBCircuit<Unit>& circuit, std::ostream& out) {
  check_foldable(style, fold, errmsg);
  // The style is resized first so that both the render format and the custom settings come from
  // the sized style.
  const FormatStyle sized = sized_style(style, sizes);
  render::render_custom_file(out, sized.renderformat, printed_custom(sized),
                             sized_document(sized, fold, sizes, errmsg, circuit));
}

void print_dbcircuit_png(double dpi, const Fold& fold, const DrawingSizes& sizes,
                         const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit,
                         std::ostream& out) {
  // PNG starts from the default style for SVG, resized. Its custom settings come straight from
  // drawing_custom, so unlike printed_custom they do not turn on font embedding.
  const FormatStyle sized = sized_style(defaultStyle(render::Format_SVG{}), sizes);
  render::write_png(out, drawing_custom(sized),
                    sized_document(sized, fold, sizes, errmsg, circuit),
                    render::Format_PNG{dpi});
}

void print_bcircuit_format(const FormatStyle& style, const BCircuit& circuit,
                           std::ostream& out) {
  print_bcircuit_format(style, NoFold{}, circuit, out);
}

void print_bcircuit_format(const FormatStyle& style, const Fold& fold,
                           const BCircuit& circuit, std::ostream& out) {
  // A BCircuit brings no error context, so messages pass through errmsg_identity.
  check_foldable(style, fold, errmsg_identity());
  render::render_custom_file(out, style.renderformat, printed_custom(style),
                             render_bcircuit(style, circuit, fold));
}

void preview_bcircuit(const BCircuit& circuit) { preview_bcircuit(NoFold{}, circuit); }

void preview_bcircuit(const Fold& fold, const BCircuit& circuit) {
  // Previews always use the PDF style, whatever the fold.
  render::preview_document(render_bcircuit(pdf(), circuit, fold));
}

void preview_dbcircuit(const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit) {
  preview_dbcircuit(NoFold{}, errmsg, circuit);
}

void preview_dbcircuit(const Fold& fold, const ErrMsgFn& errmsg,
                       const DBCircuit<Unit>& circuit) {
  // The circuit is converted to a static BCircuit first, and errors raised during that conversion
  // carry the PDF preview prefix.
  preview_bcircuit(
      fold,
      bcircuit_of_static_dbcircuit(
          errmsg_prefix("operation not permitted for PDF preview: ", errmsg), circuit));
}

}  // namespace zemble
