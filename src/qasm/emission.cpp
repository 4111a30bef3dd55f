// What statements become: the gates of standard and opaque gates, calls of
// definitions, and the subroutines of definitions per parameter values.
#include <string>

#include "parser.hpp"
#include "zemble/text.hpp"

namespace zemble::qasm {

namespace {

std::string keep_name(std::string_view name, const std::vector<double>& params) {
  std::string s(name);
  if (params.size() == 1) return s + "(%)";
  if (params.empty()) return s;
  s += '(';
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) s += ',';
    append_fixed(s, params[i]);
  }
  s += ')';
  return s;
}

std::string shape_of(const std::vector<double>& params) {
  if (params.empty()) return "";
  std::string s = "(";
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i) s += ',';
    append_fixed(s, params[i]);
  }
  return s + ")";
}

// Appends the gate(s) of one application of a standard gate or an opaque
// gate: targets after the gate's own controls, the extra controls `extra`
// (from an if statement) after those.
void emit_named(std::vector<Gate>& out, std::string_view name, StdKind kind, bool inverse,
                int own_controls, const std::vector<double>& params, const Wire* wires,
                std::size_t count, const Controls& extra) {
  Controls controls;
  controls.reserve(static_cast<std::size_t>(own_controls) + extra.size());
  for (int i = 0; i < own_controls; ++i) controls.push_back({wires[i], true});
  controls.insert(controls.end(), extra.begin(), extra.end());
  std::vector<Wire> targets(wires + own_controls, wires + count);
  if (kind == StdKind::Named) {
    out.push_back(QGate{
        std::string(name), inverse, std::move(targets), {}, std::move(controls), false});
  } else if (kind == StdKind::Rotation) {
    out.push_back(QRot{std::string(name),
                       inverse,
                       params[0],
                       std::move(targets),
                       {},
                       std::move(controls),
                       false});
  } else if (params.size() == 1) {
    out.push_back(QRot{keep_name(name, params),
                       false,
                       params[0],
                       std::move(targets),
                       {},
                       std::move(controls),
                       false});
  } else {
    out.push_back(QGate{keep_name(name, params),
                        false,
                        std::move(targets),
                        {},
                        std::move(controls),
                        false});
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
    emit_named(out, sym.std->ours, sym.std->kind, sym.std->inverse, sym.std->controls,
               params, wires, count, extra);
    return;
  }
  const GateDef& def = defs_[static_cast<std::size_t>(sym.def)];
  if (def.opaque) {
    emit_named(out, def.name, StdKind::Keep, false, 0, params, wires, count, extra);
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
  for (std::size_t i = 0; i < count; ++i) s.input_arity.emplace(wires[i], Wiretype::Qbit);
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
        sym.std = &qasm::std_gates()[static_cast<std::size_t>(-1 - c.callee)];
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
