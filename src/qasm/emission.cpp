// What statements become: the gates of standard and opaque gates, calls of
// definitions, and the subroutines of definitions per parameter values.
#include <string>

#include "parser.hpp"
#include "zemble/gates/vocabulary.hpp"

namespace zemble::qasm {

namespace {

std::string shape_of(const std::vector<double>& params) { return parameter_list_text(params); }

// Appends the gate of one application of a standard gate (the row `gate`) or an opaque gate
// (`gate` null, kept under its name): targets after the gate's own controls, the extra controls
// `extra` (from an if statement) after those. A QGate with parameters carries them in its name.
void emit_named(std::vector<Gate>& out, const GateMeaning* gate, std::string_view name,
                bool inverse, int own_controls, const std::vector<double>& params,
                const Wire* wires, std::size_t count, const Controls& extra) {
  Controls controls;
  controls.reserve(static_cast<std::size_t>(own_controls) + extra.size());
  for (int i = 0; i < own_controls; ++i) controls.push_back({wires[i], true});
  controls.insert(controls.end(), extra.begin(), extra.end());
  std::vector<Wire> targets(wires + own_controls, wires + count);
  const bool rotation = gate ? gate->rotation : params.size() == 1;
  std::string record =
      gate && gate->rotation ? std::string(name) : parameter_gate_name(name, params);
  if (rotation) {
    out.push_back(QRot{std::move(record),
                       inverse,
                       params[0],
                       std::move(targets),
                       {},
                       std::move(controls),
                       false});
  } else {
    out.push_back(QGate{
        std::move(record), inverse, std::move(targets), {}, std::move(controls), false});
  }
}

}  // namespace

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

void Reader::call(std::vector<Gate>& out, const Symbol& sym,
                  const std::vector<double>& params, const Wire* wires, std::size_t count,
                  const Controls& extra) {
  if (sym.std) {
    emit_named(out, sym.std->gate, sym.std->gate->name, sym.std->inverse,
               sym.std->controls, params, wires, count, extra);
    return;
  }
  const GateDef& def = defs_[static_cast<std::size_t>(sym.def)];
  if (def.opaque) {
    emit_named(out, nullptr, def.name, false, 0, params, wires, count, extra);
    return;
  }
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
  out.push_back(Subroutine(std::move(s)));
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
        body.gates.push_back(Comment{"barrier", false, {}});
        continue;
      }
      values.clear();
      for (const Expr& e : c.params) values.push_back(evaluate(e, params, eval_stack_));
      wires.assign(c.args.begin(), c.args.end());
      Symbol sym;
      if (c.callee < 0) {
        sym.std = &qasm_gates()[static_cast<std::size_t>(-1 - c.callee)];
      } else {
        sym.def = c.callee;
      }
      call(body.gates, sym, values, wires.data(), wires.size(), {});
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
