// What statements become: the gates of standard and opaque gates, calls of
// definitions, and the subroutines of definitions per parameter values.
#include <string>

#include "parser.hpp"
#include "zemble/gates/vocabulary.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble::qasm {

namespace {

std::string shape_of(const std::vector<double>& params) {
  return parameter_list_text(params);
}

// Refills a held record: targets after the gate's own controls, the extra
// controls `extra` (from an if statement) after those. The lists keep their
// blocks, so that gate after gate allocates nothing.
template <class Record>
void refill(Record& g, InternedName name, bool inverse, int own_controls,
            const Wire* wires, std::size_t count, const Controls& extra) {
  g.name = name;
  g.inverse = inverse;
  g.targets.assign(wires + own_controls, wires + count);
  g.generalized_controls.clear();
  g.controls.clear();
  for (int i = 0; i < own_controls; ++i) g.controls.push_back({wires[i], true});
  for (const Signed& c : extra) g.controls.push_back(c);
  g.no_control = false;
}

}  // namespace

// The gate of one application of a standard gate or an opaque gate (kept
// under its name). A QGate with parameters carries them in its name; a
// rotation's name is its gate's, or an opaque gate's name with "(%)".
void Reader::call_named(std::vector<Gate>* out, const Symbol& sym,
                        const std::vector<double>& params, const Wire* wires,
                        std::size_t count, const Controls& extra) {
  const GateMeaning* gate = sym.std ? sym.std->gate : nullptr;
  const bool rotation = gate ? gate->rotation : params.size() == 1;
  InternedName record;
  if (gate && (gate->rotation || params.empty())) {
    const auto index = static_cast<std::size_t>(sym.std - qasm_gates().data());
    if (std_names_.empty()) std_names_.resize(qasm_gates().size());
    if (std_names_[index].empty()) std_names_[index] = InternedName(gate->name);
    record = std_names_[index];
  } else if (!gate && params.size() <= 1) {
    const auto index = static_cast<std::size_t>(sym.def);
    if (opaque_names_.size() <= index) opaque_names_.resize(index + 1);
    if (opaque_names_[index].empty())
      opaque_names_[index] = InternedName(parameter_gate_name(defs_[index].name, params));
    record = opaque_names_[index];
  } else {
    record = InternedName(parameter_gate_name(
        gate ? gate->name
             : std::string_view(defs_[static_cast<std::size_t>(sym.def)].name),
        params));
  }
  const bool inverse = sym.std && sym.std->inverse;
  const int own_controls = sym.std ? sym.std->controls : 0;
  if (rotation) {
    auto& g = std::get<QRot>(held_rot_);
    refill(g, record, inverse, own_controls, wires, count, extra);
    g.parameter = params[0];
    emit_held(out, held_rot_);
  } else {
    refill(std::get<QGate>(held_gate_), record, inverse, own_controls, wires, count,
           extra);
    emit_held(out, held_gate_);
  }
}

Wire Reader::qubit_wire(std::int64_t q) {
  QubitState& s = qubits_[static_cast<std::size_t>(q)];
  if (s.collapsed) {
    // A qubit in the measured basis state, made from a copy of the bit.
    const Wire w = new_wire();
    emit(CInit{false, w, false});
    emit(CNot{w, {{s.wire, true}}, false});
    emit(QPrep{w, false});
    label(w, true, q);
    collapsed_on_.erase(s.wire);
    s = {w, false};
  }
  return s.wire;
}

Wire Reader::cbit_wire(std::int64_t c) {
  auto& w = cbits_[static_cast<std::size_t>(c)];
  if (!w) {
    w = new_wire();
    inputs_.emplace(*w, Wiretype::Cbit);
    label(*w, false, c);
  }
  return *w;
}

void Reader::call(std::vector<Gate>* out, const Symbol& sym,
                  const std::vector<double>& params, const Wire* wires, std::size_t count,
                  const Controls& extra) {
  // A check makes no gates of the main circuit.
  const bool checking = !out && dry_;
  const GateDef* def_of = sym.std ? nullptr : &defs_[static_cast<std::size_t>(sym.def)];
  if (!def_of || def_of->opaque) {
    if (!checking) call_named(out, sym, params, wires, count, extra);
    return;
  }
  const GateDef& def = *def_of;
  BoxId id{def.name, shape_of(params)};
  std::string key = id.name;
  key += '\0';
  key += id.shape;
  if (instantiated_.insert(std::move(key)).second) {
    // Each parameter value of a definition is a body of its own, and a body
    // may call others with new values: nested definitions can ask for
    // exponentially many bodies, so their number and size are bounded.
    body_gates_ += def.body.size();
    if (instantiated_.size() > max_bodies || body_gates_ > max_body_gates) {
      throw Error(def.where + ": gate '" + def.name +
                  "': the gate definitions need more than " + std::to_string(max_bodies) +
                  " bodies (one per gate and parameter values) or " +
                  std::to_string(max_body_gates) + " gates in bodies");
    }
    pending_.emplace_back(sym.def, params);
    // A stream defines a subroutine before its first call; a check expands
    // bodies too, so that it meets the same bounds.
    if ((sink_ || dry_) && !building_) build_bodies(nullptr);
  }
  if (checking) return;
  SubroutineCall s;
  s.subroutine = std::move(id);
  s.input_wires.assign(wires, wires + count);
  // Gathered in a map and handed over sorted: the call's flat arity list
  // would move its tail on every insertion out of wire order.
  Arity arity;
  for (std::size_t i = 0; i < count; ++i) arity.emplace(wires[i], Wiretype::Qbit);
  s.input_arity = arity;
  s.output_wires = s.input_wires;
  s.output_arity = s.input_arity;
  s.controls = extra;
  s.controllable = ControllableFlag::AllCtl;
  if (out) {
    out->push_back(Subroutine(std::move(s)));
  } else {
    emit(Subroutine(std::move(s)));
  }
}

void Reader::release_cbit_wire(Wire w) {
  auto it = collapsed_on_.find(w);
  if (it != collapsed_on_.end()) qubit_wire(it->second);
  emit(CDiscard{w});
}

// Defines the subroutine of every (definition, parameter values) that a
// call used, from a work list: a body's calls add to the list.
void Reader::build_bodies(Namespace* ns) {
  building_ = true;
  std::vector<Wire> wires;
  for (; built_ < pending_.size(); ++built_) {
    const auto [index, params] = pending_[built_];
    const GateDef& def = defs_[static_cast<std::size_t>(index)];
    Circuit body;
    for (int i = 0; i < def.qubits; ++i) body.inputs.emplace(i, Wiretype::Qbit);
    if (!def.form.empty()) body.gates.push_back(Comment{def.form, false, {}});
    std::vector<double> values;
    for (const BodyCall& c : def.body) {
      if (c.barrier) {
        body.gates.push_back(barrier_comment());
        continue;
      }
      values.clear();
      for (const Expr& e : c.params) values.push_back(value_of(e, params, &def));
      wires.assign(c.args.begin(), c.args.end());
      Symbol sym;
      if (c.callee < 0) {
        sym.std = &qasm_gates()[static_cast<std::size_t>(-1 - c.callee)];
      } else {
        sym.def = c.callee;
      }
      call(&body.gates, sym, values, wires.data(), wires.size(), {});
    }
    body.outputs = body.inputs;
    body.wire_count = def.qubits;
    TypedSubroutine t;
    t.body = ocircuit_of_circuit(std::move(body));
    t.input_shape = shape_of(params);
    t.output_shape = t.input_shape;
    t.controllable = ControllableFlag::AllCtl;
    BoxId id{def.name, shape_of(params)};
    if (ns) {
      ns->emplace(std::move(id), std::move(t));
    } else if (sink_) {
      sink_->subroutine(id, SharedSubroutine(std::move(t)));
    }
  }
  building_ = false;
}

}  // namespace zemble::qasm
