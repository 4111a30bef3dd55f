// Services on circuit records and streams: the wires of a gate, the static
// form of a dynamic circuit, reversal, stream replay, plain texts of record
// values and small utilities shared by the printers.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/core/text.hpp"

namespace zemble {

// The wires entering and leaving a gate, with their kinds: the targets and
// generalized controls of QGate and QRot (qubits), the wires of the classical
// gates (bits), the wire a one-wire gate starts, ends or changes (with its
// kind before and after), and a Subroutine call's wire lists with their kinds
// from its arities (Error when a listed wire is missing from them). Controls
// are left out: their kinds depend on the circuit, and they pass through the
// gate unchanged. GPhase and Comment carry no data: both lists are empty.
struct GateArity {
  std::vector<std::pair<Wire, Wiretype>> in;
  std::vector<std::pair<Wire, Wiretype>> out;
};
GateArity gate_arity(const Gate& gate);

// Every wire the gate touches, ascending, each once: the wires of gate_arity,
// the controls, the anchors of a GPhase and the labelled wires of a Comment.
std::vector<Wire> wires_of_gate(const Gate& gate);

// The controls of a gate (of a call too), or null for the kinds without
// controls.
const Controls* controls_of(const Gate& gate);

// The value of a signed wire (its wire number).
inline Wire from_signed(const Signed& s) { return s.value; }

// The plain text of a BoxId: the name, ", shape ", then the shape, unquoted.
std::string string_of_boxid(const BoxId& id);
// The plain text of a controllability: "NoCtl", "AllCtl", "OnlyClassicalCtl".
std::string string_of_controllable(ControllableFlag f);
// The plain text of a wire kind: "Qbit" or "Cbit".
std::string string_of_wiretype(Wiretype t);

// Record texts, for debugging output and record texts of enclosing values.
std::string record_text(Wiretype t, int p);
std::string record_text(ControllableFlag f, int p);

// Runs a dynamic circuit to its end with a consumer that collects the gates
// and the subroutine definitions (the first definition of a BoxId stays). At
// a read it fails with
//   errmsg("reading the value of wire 3 at run time")
// for a read of wire 3.
BCircuit bcircuit_of_static_dbcircuit(const ErrMsgFn& errmsg,
                                      const DBCircuit<Unit>& circuit);
// The refusal of a read by a consumer that cannot run a circuit: raises
// Error(errmsg("reading the value of wire 3 at run time")).
[[noreturn]] void refuse_runtime_read(const ErrMsgFn& errmsg, Wire wire);

// The inverse of the main circuit: gates in reverse order, each inverted;
// input and output arities swapped; the namespace unchanged. Measurements,
// discards and DTerm cannot be reversed: an Error names the gate, as in
//   reverse_bcircuit: cannot reverse the gate QMeas(2)
BCircuit reverse_bcircuit(BCircuit circuit);

// A stream that replays a boxed circuit: it defines every subroutine of the
// namespace in ascending BoxId order, then writes the main circuit's gates,
// and ends with the circuit's output arity and wire count.
DBCircuit<Unit> dbcircuit_of_bcircuit(BCircuit circuit);
// The same over a circuit shared with its other holders.
DBCircuit<Unit> dbcircuit_of_bcircuit(std::shared_ptr<const BCircuit> circuit);

// Inserts the definition unless the namespace already holds the BoxId.
void map_provide(Namespace& ns, const BoxId& id, const SharedSubroutine& def);

// A visitor made of lambdas, one per alternative: std::visit(Overload{...}, v).
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// The empty text for an empty list, otherwise open, the elements' texts
// joined by the separator, then close.
template <class T, class F>
std::string string_of_list(std::string_view open, std::string_view separator,
                           std::string_view close, std::string_view empty,
                           F&& element_text, const std::vector<T>& list) {
  if (list.empty()) return std::string(empty);
  std::string out(open);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += separator;
    out += element_text(list[i]);
  }
  out += close;
  return out;
}

}  // namespace zemble
