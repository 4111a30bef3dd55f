/*
 * Emits gates from the Builder to its consumer. Each gate method checks its handles, fills the
 * reused scratch gate of its alternative and merges the call's own ControlList with the builder's
 * ambient controls through finish_controls and add_ambient. If the controls contradict each other,
 * the gate is skipped without an error; a wire that is both a target and a control throws. Wire
 * lifetimes change only after the write: init gates allocate, term and discard gates release, and
 * measure, prepare and unprepare retype the same wire.
 */
#include <string>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

using namespace builder_detail;

// ---------------------------------------------------------------------------
// Emission. Each gate is assembled in a reused gate of its alternative, so
// that the vectors and strings of a gate keep their capacity from one gate
// to the next and emitting allocates nothing in the steady state.

void Builder::write(std::size_t index) { consumer_->write(scratch_[index]); }

// Returns false, which skips the gate, when the own list is inconsistent; each entry passes
// check_control first.
bool Builder::finish_controls(Controls& out, const ControlList& own, bool no_control,
                              const Wire* targets, std::size_t n) {
  if (own.is_inconsistent()) return false;
  out.resize(own.entries().size());
  std::size_t k = 0;
  for (const auto& e : own.entries()) {
    check_control(e);
    out[k++] = Signed{e.wire, e.sign};
  }
  return add_ambient(out, no_control, targets, n);
}

// With no_control, the ambient controls are ignored, but the check for targets that are also
// controls still runs.
bool Builder::add_ambient(Controls& out, bool no_control, const Wire* targets,
                          std::size_t n) {
  if (!no_control) {
    if (controls_.is_inconsistent()) return false;
    const auto& ambient = controls_.entries();
    if (!ambient.empty()) {
      const std::size_t own = out.size();
      // Example: own {4+} and ambient {4+, 7-} give {4+, 7-}; an ambient 4- instead returns false
      // and the gate is skipped.
      if (own * ambient.size() <= small_list * small_list) {
        // Written in place: the gate's controls vector keeps its capacity
        // from gate to gate, so this allocates nothing.
        out.resize(own + ambient.size());
        std::size_t k = own;
        for (const auto& e : ambient) {
          check_control(e);
          bool present = false;
          for (std::size_t i = 0; i < own; ++i) {
            if (out[i].value != e.wire) continue;
            if (out[i].sign != e.sign) return false;
            present = true;
            break;
          }
          if (!present) out[k++] = Signed{e.wire, e.sign};
        }
        // Drops the slots reserved for ambient entries that were already present.
        out.resize(k);
      } else {
        // Large case: ambient entries are looked up in a sorted copy of only the gate's own
        // controls, in O(log n) each.
        merge_.assign(out.begin(), out.end());
        std::sort(merge_.begin(), merge_.end());
        for (const auto& e : ambient) {
          check_control(e);
          const auto it =
              std::lower_bound(merge_.begin(), merge_.end(), Signed{e.wire, false});
          if (it != merge_.end() && it->value == e.wire) {
            if (it->sign != e.sign) return false;
            continue;
          }
          out.push_back({e.wire, e.sign});
        }
      }
    }
  }
  // A gate with no targets (n == 0), such as a global phase, skips this check.
  if (!out.empty() && n > 0) {
    Wire shared = 0;
    if (shares_wire(targets, n, out, shared))
      throw Error(wire_text(shared) + " is both a target and a control of a gate");
  }
  return true;
}

// Single-target path; it returns q even when the gate is skipped for contradictory controls.
Qubit Builder::send_qgate1(std::string_view name, bool inverse, const Qubit& q,
                           const ControlList& c) {
  check(q);
  QGate& g = scratch<QGate>();
  // Assigned only on change so that the string keeps its capacity.
  if (g.name != name) g.name.assign(name);
  g.inverse = inverse;
  g.targets.assign(1, q.wire);
  g.generalized_controls.clear();
  g.no_control = false;
  if (finish_controls(g.controls, c, false, &q.wire, 1)) write(gate_index<QGate>);
  return q;
}

// Checks every target and generalized control and rejects any wire that appears twice across the
// two lists; acted_ is a reused buffer.
template <class G>
void Builder::set_gate_wires(G& g, std::string_view name, const Qubit* targets,
                             std::size_t n, const GateFlags* flags) {
  g.targets.clear();
  for (std::size_t i = 0; i < n; ++i) {
    check(targets[i]);
    g.targets.push_back(targets[i].wire);
  }
  g.generalized_controls.clear();
  g.no_control = false;
  if (flags) {
    for (const Qubit& q : flags->generalized_controls) {
      check(q);
      g.generalized_controls.push_back(q.wire);
    }
    g.no_control = flags->no_control;
  }
  acted_.assign(g.targets.begin(), g.targets.end());
  acted_.insert(acted_.end(), g.generalized_controls.begin(),
                g.generalized_controls.end());
  Wire repeated = 0;
  if (find_repeat(acted_.data(), acted_.size(), repeated))
    throw Error("gate " + str_text(std::string(name)) + " uses " + wire_text(repeated) +
                " twice; the targets and generalized controls of a gate must be "
                "different wires");
}

void Builder::send_qgate(std::string_view name, bool inverse, const Qubit* targets,
                         std::size_t n, const ControlList& c, const GateFlags* flags) {
  QGate& g = scratch<QGate>();
  if (g.name != name) g.name.assign(name);
  g.inverse = inverse;
  set_gate_wires(g, name, targets, n, flags);
  // Generalized controls are not passed as targets, so only the targets are tested against the
  // controls.
  if (!finish_controls(g.controls, c, g.no_control, g.targets.data(), g.targets.size()))
    return;
  write(gate_index<QGate>);
}

Qubit Builder::hadamard(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::hadamard, false, q, c);
}
Qubit Builder::qnot(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::qnot, false, q, c);
}
void Builder::qnot_at(Qubit q, const ControlList& c) { send_qgate1(gate_names::qnot, false, q, c); }
Qubit Builder::gate_X(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::pauli_x, false, q, c);
}
Qubit Builder::gate_Y(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::pauli_y, false, q, c);
}
Qubit Builder::gate_Z(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::pauli_z, false, q, c);
}
Qubit Builder::gate_S(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_s, false, q, c);
}
// An inverse of true emits the adjoint under the same gate name.
Qubit Builder::gate_S_inv(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_s, true, q, c);
}
Qubit Builder::gate_T(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_t, false, q, c);
}
Qubit Builder::gate_T_inv(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::phase_t, true, q, c);
}
Qubit Builder::gate_V(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::sqrt_not, false, q, c);
}
Qubit Builder::gate_V_inv(Qubit q, const ControlList& c) {
  return send_qgate1(gate_names::sqrt_not, true, q, c);
}
// Goes through send_qgate, so gate_W(a, a) throws for the repeated wire.
void Builder::gate_W(Qubit a, Qubit b, const ControlList& c) {
  const Qubit t[] = {a, b};
  send_qgate(gate_names::gate_w, false, t, 2, c, nullptr);
}
void Builder::swap(Qubit a, Qubit b, const ControlList& c) {
  const Qubit t[] = {a, b};
  send_qgate(gate_names::swap, false, t, 2, c, nullptr);
}
// An empty vector gives a gate with no targets, which skips the target/control check.
void Builder::multinot(const std::vector<Qubit>& targets, const ControlList& c) {
  send_qgate(gate_names::multinot, false, targets.data(), targets.size(), c, nullptr);
}

void Builder::named_gate(std::string_view name, std::initializer_list<Qubit> targets,
                         const ControlList& c, const GateFlags& flags) {
  // Unlike the fixed gates, the inverse and no_control settings come from flags.
  send_qgate(name, flags.inverse, targets.begin(), targets.size(), c, &flags);
}
void Builder::named_gate(std::string_view name, const std::vector<Qubit>& targets,
                         const ControlList& c, const GateFlags& flags) {
  send_qgate(name, flags.inverse, targets.data(), targets.size(), c, &flags);
}

void Builder::rotation(std::string_view name, double parameter,
                       std::initializer_list<Qubit> targets, const ControlList& c,
                       const GateFlags& flags) {
  send_qrot(name, parameter, targets.begin(), targets.size(), c, flags);
}

void Builder::rotation(std::string_view name, double parameter,
                       const std::vector<Qubit>& targets, const ControlList& c,
                       const GateFlags& flags) {
  send_qrot(name, parameter, targets.data(), targets.size(), c, flags);
}

// Same steps as send_qgate, with the parameter stored in a QRot.
void Builder::send_qrot(std::string_view name, double parameter, const Qubit* targets,
                        std::size_t n, const ControlList& c, const GateFlags& flags) {
  QRot& g = scratch<QRot>();
  if (g.name != name) g.name.assign(name);
  g.inverse = flags.inverse;
  g.parameter = parameter;
  set_gate_wires(g, name, targets, n, &flags);
  if (!finish_controls(g.controls, c, g.no_control, g.targets.data(), g.targets.size()))
    return;
  write(gate_index<QRot>);
}

// The rotations of the gate table, one gate name each.
namespace {
Qubit rotate(Builder& b, std::string_view name, Qubit q, double t, const ControlList& c) {
  b.rotation(name, t, {q}, c);
  return q;
}
}  // namespace
Qubit Builder::rotation_x(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::rotation_x, q, t, c);
}
Qubit Builder::rotation_y(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::rotation_y, q, t, c);
}
Qubit Builder::rotation_z(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::rotation_z, q, t, c);
}
Qubit Builder::phase_shift(Qubit q, double t, const ControlList& c) {
  return rotate(*this, gate_names::phase_shift, q, t, c);
}
// d is passed to the gate unchanged, as its parameter.
Qubit Builder::phase_2pi_over(Qubit q, double d, const ControlList& c) {
  return rotate(*this, gate_names::phase_2pi_over, q, d, c);
}

void Builder::global_phase(double t, const ControlList& c, NoControl nc) {
  send_gphase(t, {}, c, nc.set);
}

// Anchors go into the gate as given; they are not checked against the controls because n is 0.
void Builder::send_gphase(double t, std::vector<Wire> anchors, const ControlList& c,
                          bool no_control) {
  GPhase& g = scratch<GPhase>();
  g.t = t;
  g.anchors = std::move(anchors);
  g.no_control = no_control;
  if (!finish_controls(g.controls, c, no_control, nullptr, 0)) return;
  write(gate_index<GPhase>);
}

Bit Builder::cnot(Bit target, const ControlList& c, NoControl nc) {
  check(target);
  CNot& g = scratch<CNot>();
  g.target = target.wire;
  g.no_control = nc.set;
  // Returns the target handle whether or not the gate was written.
  if (finish_controls(g.controls, c, nc.set, &target.wire, 1)) write(gate_index<CNot>);
  return target;
}

// No ControlList and no ambient controls are applied here, so the gate is written unconditionally.
Bit Builder::cgate(std::string_view name, const std::vector<Bit>& inputs, NoControl nc) {
  CGate& g = scratch<CGate>();
  if (g.name != name) g.name.assign(name);
  g.inputs.clear();
  for (const Bit& b : inputs) {
    check(b);
    g.inputs.push_back(b.wire);
  }
  g.no_control = nc.set;
  // Allocated before the write so that the gate names its new output wire.
  g.output = allocate(State::Cbit);
  write(gate_index<CGate>);
  return bit_handle(g.output);
}

// The output wire is released after the write; it must differ from every input.
void Builder::cgate_inv(std::string_view name, Bit output, const std::vector<Bit>& inputs,
                        NoControl nc) {
  check(output);
  CGateInv& g = scratch<CGateInv>();
  if (g.name != name) g.name.assign(name);
  g.output = output.wire;
  g.inputs.clear();
  for (const Bit& b : inputs) {
    check(b);
    if (b.wire == output.wire)
      throw Error(wire_text(b.wire) + " is both the output and an input of a CGateInv");
    g.inputs.push_back(b.wire);
  }
  g.no_control = nc.set;
  write(gate_index<CGateInv>);
  release(output.wire);
}

void Builder::cswap(Bit a, Bit b, const ControlList& c, NoControl nc) {
  check(a);
  check(b);
  // Checked separately because CSwap is not built by set_gate_wires.
  if (a.wire == b.wire)
    throw Error("gate CSwap uses " + wire_text(a.wire) +
                " twice; it swaps two different bits");
  CSwap& g = scratch<CSwap>();
  g.first = a.wire;
  g.second = b.wire;
  g.no_control = nc.set;
  const Wire t[] = {a.wire, b.wire};
  if (finish_controls(g.controls, c, nc.set, t, 2)) write(gate_index<CSwap>);
}

Qubit Builder::qinit(bool value, NoControl nc) {
  const Wire w = allocate(State::Qbit);
  // The whole scratch gate is reassigned, so no field carries over from the previous gate.
  scratch<QInit>() = QInit{value, w, nc.set};
  write(gate_index<QInit>);
  return qubit_handle(w);
}

Bit Builder::cinit(bool value, NoControl nc) {
  const Wire w = allocate(State::Cbit);
  scratch<CInit>() = CInit{value, w, nc.set};
  write(gate_index<CInit>);
  return bit_handle(w);
}

void Builder::qterm(bool value, Qubit q, NoControl nc) {
  check(q);
  scratch<QTerm>() = QTerm{value, q.wire, nc.set};
  write(gate_index<QTerm>);
  // Released after the write so that the gate still names a live wire.
  release(q.wire);
}

void Builder::cterm(bool value, Bit c, NoControl nc) {
  check(c);
  scratch<CTerm>() = CTerm{value, c.wire, nc.set};
  write(gate_index<CTerm>);
  release(c.wire);
}

void Builder::qdiscard(Qubit q) {
  check(q);
  scratch<QDiscard>() = QDiscard{q.wire};
  write(gate_index<QDiscard>);
  release(q.wire);
}

void Builder::cdiscard(Bit c) {
  check(c);
  scratch<CDiscard>() = CDiscard{c.wire};
  write(gate_index<CDiscard>);
  release(c.wire);
}

void Builder::dterm(bool value, Bit c) {
  check(c);
  scratch<DTerm>() = DTerm{value, c.wire};
  write(gate_index<DTerm>);
  release(c.wire);
}

// The wire keeps its number: it is retyped from Qbit to Cbit and returned as a bit handle.
Bit Builder::measure(Qubit q) {
  check(q);
  scratch<QMeas>() = QMeas{q.wire};
  write(gate_index<QMeas>);
  retype(q.wire, State::Cbit);
  return bit_handle(q.wire);
}

// The reverse of measure: the same wire becomes a Qbit.
Qubit Builder::prepare(Bit c, NoControl nc) {
  check(c);
  scratch<QPrep>() = QPrep{c.wire, nc.set};
  write(gate_index<QPrep>);
  retype(c.wire, State::Qbit);
  return qubit_handle(c.wire);
}

Bit Builder::unprepare(Qubit q, NoControl nc) {
  check(q);
  scratch<QUnprep>() = QUnprep{q.wire, nc.set};
  write(gate_index<QUnprep>);
  retype(q.wire, State::Cbit);
  return bit_handle(q.wire);
}

void Builder::comment(std::string text) { comment_label(std::move(text), false, {}); }

void Builder::comment_label(std::string text, bool inverse,
                            std::vector<std::pair<Wire, std::string>> labels) {
  // A label names a wire that exists at this point of the circuit.
  for (const auto& [w, label] : labels)
    if (w < 0 || w >= wire_count() || slots_[w].state == State::Free)
      throw Error("label " + str_text(label) + " on " + wire_text(w) +
                  (w < 0 || w >= wire_count() ? ": not a wire of this circuit"
                                              : ": the wire has ended"));
  Comment& g = scratch<Comment>();
  g.text = std::move(text);
  g.inverse = inverse;
  g.labels = std::move(labels);
  write(gate_index<Comment>);
}

// The result comes from the consumer; under extract, the Collector throws instead.
bool Builder::dynamic_lift(Bit c) {
  check(c);
  return consumer_->read(c.wire);
}

}  // namespace zemble
