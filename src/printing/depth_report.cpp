// The depth report: the depth and the T-depth of the main circuit, every call
// expanded, then of every subroutine body. Each section is written and
// flushed before the next one is computed.
#include <ios>

#include "zemble/core/output.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/printing/depth.hpp"

namespace zemble {

namespace {

void emit(std::ostream& out, const std::string& text) {
  write_output(out, text, "depth report");
}

const std::vector<DepthKind>& report_kinds() {
  static const std::vector<DepthKind> kinds = {AnyGate{}, GateName{std::string(gate_names::phase_t)}};
  return kinds;
}

std::string depth_lines(const std::vector<mpz_class>& d) {
  return "Depth: " + int_text(d[0]) + "\nT-depth: " + int_text(d[1]) + "\n";
}

// The main circuit's lines, then a section per subroutine of `ns`.
void report(DepthCounter& counter, const Namespace& ns, std::ostream& out) {
  emit(out, depth_lines(counter.depths()));
  for (const auto& [id, def] : ns)
    emit(out, "\nSubroutine: " + str_text(id.name) + "\nShape: " + str_text(id.shape) +
                  "\n" + depth_lines(counter.subroutine_depths(id)));
}

const ErrMsgFn& report_errmsg() {
  static const ErrMsgFn e = errmsg_prefix("depth_of_bcircuit: ");
  return e;
}

}  // namespace

void print_depth_bcircuit(const BCircuit& circuit, std::ostream& out) {
  DepthCounter counter(report_kinds(), report_errmsg(), circuit.subroutines);
  for (const Gate& g : circuit.circuit.gates) counter.write(g);
  report(counter, circuit.subroutines, out);
}

void print_depth_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit,
                           std::ostream& out) {
  DepthCounter counter(
      report_kinds(), errmsg_prefix("depth_of_bcircuit: ", e),
      errmsg_prefix("operation not permitted during depth computation: ", e));
  circuit.stream(counter);
  report(counter, counter.subroutines(), out);
}

}  // namespace zemble
