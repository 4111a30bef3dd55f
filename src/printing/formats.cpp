#include "zemble/printing/formats.hpp"

#include "zemble/printing/ascii.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"

namespace zemble {

namespace {

constexpr const char* graphical = "operation not permitted during graphical rendering: ";

}  // namespace

std::string record_text(const Format& format, int p) {
  return std::visit(
      Overload{
          [](const EPS&) -> std::string { return "EPS"; },
          [](const PDF&) -> std::string { return "PDF"; },
          [](const PS&) -> std::string { return "PS"; },
          [](const ASCII&) -> std::string { return "ASCII"; },
          [](const Preview&) -> std::string { return "Preview"; },
          [](const GateCount&) -> std::string { return "GateCount"; },
          [&](const CustomStyle& c) { return record_ctor(p, "CustomStyle", c.style); },
      },
      format);
}

const std::vector<std::pair<std::string, Format>>& format_enum() {
  static const std::vector<std::pair<std::string, Format>> table = {
      {"eps", EPS{}},
      {"pdf", PDF{}},
      {"ps", PS{}},
      {"postscript", PS{}},
      {"ascii", ASCII{}},
      {"preview", Preview{}},
      {"gatecount", GateCount{}},
  };
  return table;
}

void print_dbcircuit(const Format& format, const ErrMsgFn& errmsg,
                     const DBCircuit<Unit>& circuit, std::ostream& out,
                     std::istream& in) {
  // A format whose printer is not part of the library yet: the circuit is
  // made static first, so that a circuit reading bits at run time is refused
  // with the format's own words, as the printer will refuse it.
  auto not_available = [&](const char* name, const char* refusal) {
    bcircuit_of_static_dbcircuit(errmsg_prefix(refusal, errmsg), circuit);
    throw Error(errmsg(std::string("format ") + name + " is not available yet"));
  };
  std::visit(
      Overload{
          [&](const ASCII&) { print_dbcircuit_ascii(errmsg, circuit, out, in); },
          [&](const GateCount&) { print_gatecounts_dbcircuit(errmsg, circuit, out); },
          [&](const Preview&) {
            not_available("Preview", "operation not permitted for PDF preview: ");
          },
          [&](const EPS&) { not_available("EPS", graphical); },
          [&](const PDF&) { not_available("PDF", graphical); },
          [&](const PS&) { not_available("PS", graphical); },
          [&](const CustomStyle&) { not_available("CustomStyle", graphical); },
      },
      format);
}

}  // namespace zemble
