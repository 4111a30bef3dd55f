/// @file
/// Output formats and the printing entry points: the functions users call to
/// print a circuit function in a format of their choice.
///
///   print_unary(ASCII{}, f, shape)            f(builder, x) on a shape of x
///   print_generic(ASCII{}, g)(s1, s2, s3)     g(builder, a, b, c), one shape each
///   print_simple(ASCII{}, h)                  h's arguments have one shape each
///
/// Each builds the dynamic circuit of the function on fresh inputs
/// (encapsulate_dynamic) and hands it to print_dbcircuit, which chooses the
/// printer. Error messages start with the entry point's name ("print_unary: ",
/// "print_generic: ", "print_simple: "); a format that cannot show a circuit
/// that reads bits at run time refuses the read with its own words after it:
///   drawings   "operation not permitted during graphical rendering: "
///   Preview    "operation not permitted for PDF preview: "
///   GateCount  "operation not permitted during gate count: "
///   Depth      "operation not permitted during depth computation: "
///   Summary    "operation not permitted during gate count: "
///
/// ASCII prints gates as the circuit produces them. The drawing formats (EPS,
/// PDF, PS, CustomStyle, Preview) and GateCount first make the circuit static,
/// which refuses reads as above. EPS, PDF and PS draw in the ready-made styles
/// eps, pdf and ps; CustomStyle in its own style and render format (SVG too);
/// Preview shows the PDF drawing in a viewer. Drawn documents carry the
/// creator "Zemble" and, for PostScript and EPS, the drawing prolog of the
/// style (ps_parameters, then ps_subroutines); PDF, PostScript and EPS carry
/// their fonts embedded (render/fonts.hpp; by name where the font files are
/// missing).
///
/// Drawings fold (<zemble/drawing/fold_options.hpp>) through the overloads that take
/// a Fold after the format or style: print_dbcircuit(PDF{}, FoldToPaper{},
/// errmsg, circuit) writes the drawing in pages that fit A4 and US letter
/// landscape. ASCII and GateCount have nothing to fold: any fold but NoFold
/// is refused with errmsg("cannot fold ASCII output: only drawings fold").
///
/// Every entry point takes the output stream and the input stream of the
/// answers to reads last (standard output and input by default).
#pragma once

#include <iostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/drawing/fold_options.hpp"
#include "zemble/drawing/sizes.hpp"
#include "zemble/drawing/style.hpp"

namespace zemble {

struct EPS {
  friend bool operator==(const EPS&, const EPS&) = default;
};
struct PDF {
  friend bool operator==(const PDF&, const PDF&) = default;
};
struct PS {
  friend bool operator==(const PS&, const PS&) = default;
};
struct ASCII {
  friend bool operator==(const ASCII&, const ASCII&) = default;
};
struct Preview {
  friend bool operator==(const Preview&, const Preview&) = default;
};
struct GateCount {
  friend bool operator==(const GateCount&, const GateCount&) = default;
};
/// A drawing in a style of the caller's (also SVG).
struct CustomStyle {
  FormatStyle style;  ///< the style
  friend bool operator==(const CustomStyle&, const CustomStyle&) = default;
};

/// The depth report (printing/depth.hpp). It comes after the documented seven
/// alternatives, so that their numbers stay as they are.
struct Depth {
  friend bool operator==(const Depth&, const Depth&) = default;
};

/// The summary of the counts (printing/summary.hpp), as text and as JSON.
struct Summary {
  friend bool operator==(const Summary&, const Summary&) = default;
};
struct SummaryJSON {
  friend bool operator==(const SummaryJSON&, const SummaryJSON&) = default;
};

/// The output formats of the printing entry points.
using Format = std::variant<EPS, PDF, PS, ASCII, Preview, GateCount, CustomStyle, Depth,
                            Summary, SummaryJSON>;

/// "EPS", "PDF", "PS", "ASCII", "Preview", "GateCount", "Depth", "Summary",
/// "SummaryJSON", or "CustomStyle " followed by the style in parentheses; a
/// CustomStyle at precedence 11 and above is parenthesized as a whole.
std::string record_text(const Format& format, int p);

/// The keywords of the formats, in order: eps, pdf, ps, postscript (PS),
/// ascii, preview, gatecount, then depth, summary and summary-json.
/// CustomStyle has none.
const std::vector<std::pair<std::string, Format>>& format_enum();

/// Prints a dynamic circuit in the format; errmsg words the errors.
void print_dbcircuit(const Format& format, const ErrMsgFn& errmsg,
                     const DBCircuit<Unit>& circuit, std::ostream& out = std::cout,
                     std::istream& in = std::cin);

/// The same with the drawing folded.
void print_dbcircuit(const Format& format, const Fold& fold, const ErrMsgFn& errmsg,
                     const DBCircuit<Unit>& circuit, std::ostream& out = std::cout,
                     std::istream& in = std::cin);

/// Writes the drawing of a dynamic circuit (made static first) in the style's
/// render format, with the prolog of the style; folded when a fold is given.
///@{
void print_dbcircuit_format(const FormatStyle& style, const ErrMsgFn& errmsg,
                            const DBCircuit<Unit>& circuit,
                            std::ostream& out = std::cout);
void print_dbcircuit_format(const FormatStyle& style, const Fold& fold,
                            const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit,
                            std::ostream& out = std::cout);
///@}
/// The same in the sizes a user gave (drawing/sizes.hpp): the style sized,
/// the pages enlarged by sizes.scale; FoldToPaper fits the enlarged pages.
void print_dbcircuit_format(const FormatStyle& style, const Fold& fold,
                            const DrawingSizes& sizes, const ErrMsgFn& errmsg,
                            const DBCircuit<Unit>& circuit,
                            std::ostream& out = std::cout);
/// The drawing in the default style as a PNG picture (render/png.hpp) at
/// `dpi` dots per inch, in the sizes a user gave and folded as above: every
/// page, one below the other, as in the SVG. The picture is made whole
/// before it is written, so a failure writes nothing.
void print_dbcircuit_png(double dpi, const Fold& fold, const DrawingSizes& sizes,
                         const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit,
                         std::ostream& out = std::cout);
/// The same for a boxed circuit.
///@{
void print_bcircuit_format(const FormatStyle& style, const BCircuit& circuit,
                           std::ostream& out = std::cout);
void print_bcircuit_format(const FormatStyle& style, const Fold& fold,
                           const BCircuit& circuit, std::ostream& out = std::cout);
///@}
/// Shows the PDF drawing (style pdf) in a viewer, through a temporary file
/// that is deleted afterwards; folded when a fold is given.
///@{
void preview_bcircuit(const BCircuit& circuit);
void preview_bcircuit(const Fold& fold, const BCircuit& circuit);
///@}
/// The same for a dynamic circuit; a read at run time is refused with
/// errmsg("operation not permitted for PDF preview: " ...).
///@{
void preview_dbcircuit(const ErrMsgFn& errmsg, const DBCircuit<Unit>& circuit);
void preview_dbcircuit(const Fold& fold, const ErrMsgFn& errmsg,
                       const DBCircuit<Unit>& circuit);
///@}

/// Prints f(builder, x) on fresh inputs of the shape, errors worded by errmsg.
template <class F, QCDataType In>
void print_errmsg(const ErrMsgFn& errmsg, const Format& format, F f, const In& shape,
                  std::ostream& out = std::cout, std::istream& in = std::cin) {
  print_dbcircuit(format, errmsg,
                  erase_result(encapsulate_dynamic(std::move(f), shape).second), out, in);
}

/// print_errmsg with the prefix "print_unary: ".
template <class F, QCDataType In>
void print_unary(const Format& format, F f, const In& shape,
                 std::ostream& out = std::cout, std::istream& in = std::cin) {
  print_errmsg(errmsg_prefix("print_unary: "), format, std::move(f), shape, out, in);
}

/// For f(builder, a1, ..., ak): a function of k shapes, one per argument,
/// that prints the circuit of f on fresh inputs of those shapes (errors
/// prefixed "print_generic: "). With k = 0 there are no shapes to wait for:
/// the circuit is printed at once.
template <class F>
auto print_generic(Format format, F f, std::ostream& out = std::cout,
                   std::istream& in = std::cin) {
  auto print = [format = std::move(format), f = std::move(f), out = &out,
                in = &in](const auto&... shapes) {
    print_dbcircuit(
        format, errmsg_prefix("print_generic: "),
        erase_result(encapsulate_dynamic(quncurry(f), shape_tuple(shapes...)).second),
        *out, *in);
  };
  if constexpr (std::is_invocable_v<F&, Builder&>) {
    print();
  } else {
    return print;
  }
}

/// Prints f(builder, a1, ..., ak) whose argument types have one shape each
/// (qubits, bits, bools, and pairs, tuples and arrays of them): no shapes are
/// passed. Errors are prefixed "print_simple: ". f must not be generic.
template <class F>
void print_simple(const Format& format, F f, std::ostream& out = std::cout,
                  std::istream& in = std::cin) {
  using Args = typename detail::circuit_args<std::decay_t<F>>::type;
  print_dbcircuit(
      format, errmsg_prefix("print_simple: "),
      erase_result(encapsulate_dynamic(quncurry(std::move(f)), fs_shape<Args>()).second),
      out, in);
}

}  // namespace zemble
