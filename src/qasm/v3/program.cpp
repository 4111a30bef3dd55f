// The main circuit of an OpenQASM 3 program: its registers, kept in the
// same comments as the OpenQASM 2.0 reader keeps them, and the wires that
// hold their elements through measurements and resets.
#include "zemble/qasm/program.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "reader3.hpp"

namespace zemble::qasm3 {

void Reader3::declare_register(int reg) {
  const Register& r = registers_[static_cast<std::size_t>(reg)];
  std::vector<Wire> wires;
  const std::string_view name = strings_.emplace_back(r.name);
  if (r.quantum) {
    register_table_.add(true, r.first, name);
    for (std::int64_t i = 0; i < r.size; ++i) {
      const Wire w = next_wire_++;
      inputs_.emplace_hint(inputs_.end(), w, Wiretype::Qbit);
      qubits_.push_back({w, false});
      wires.push_back(w);
    }
  } else {
    register_table_.add(false, r.first, name);
    cbits_.resize(cbits_.size() + static_cast<std::size_t>(r.size));
  }
  emit_main(declaration_comment({r.quantum, r.name, r.size}, wires));
}

void Reader3::label(Wire w, bool quantum, std::int64_t index) {
  const auto [name, at] = register_table_.element_of(quantum, index);
  emit_main(element_label(w, name, at));
}

Wire Reader3::qubit_wire(std::int64_t q) {
  QubitState& s = qubits_[static_cast<std::size_t>(q)];
  if (s.collapsed) {
    // A qubit in the measured basis state, made from a copy of the bit.
    const Wire w = next_wire_++;
    emit_main(CInit{false, w, false});
    emit_main(CNot{w, {{s.wire, true}}, false});
    emit_main(QPrep{w, false});
    label(w, true, q);
    collapsed_on_.erase(s.wire);
    end_dropped(s.wire);
    s = {w, false};
  }
  return s.wire;
}

Wire Reader3::cbit_wire(std::int64_t c) {
  auto& w = cbits_[static_cast<std::size_t>(c)];
  if (!w) {
    w = next_wire_++;
    inputs_.emplace(*w, Wiretype::Cbit);
    label(*w, false, c);
  }
  return *w;
}

void Reader3::set_bit(std::int64_t c) {
  const Wire w = next_wire_++;
  emit_main(CInit{true, w, false});
  label(w, false, c);
  cbits_[static_cast<std::size_t>(c)] = w;
}

void Reader3::release_cbit_wire(Wire w) {
  auto it = collapsed_on_.find(w);
  if (it != collapsed_on_.end()) qubit_wire(it->second);
  emit_main(CDiscard{w});
}

void Reader3::measure(std::int64_t qubit, std::optional<std::int64_t> bit) {
  const Wire wq = qubit_wire(qubit);
  emit_main(QMeas{wq});
  if (!bit) {
    // The result is dropped; the qubit holds the measured basis state.
    qubits_[static_cast<std::size_t>(qubit)].collapsed = true;
    collapsed_on_[wq] = qubit;
    dropped_.insert(wq);
    return;
  }
  label(wq, false, *bit);
  auto& held = cbits_[static_cast<std::size_t>(*bit)];
  if (held) release_cbit_wire(*held);
  held = wq;
  qubits_[static_cast<std::size_t>(qubit)].collapsed = true;
  collapsed_on_[wq] = qubit;
}

void Reader3::reset(std::int64_t qubit) {
  QubitState& s = qubits_[static_cast<std::size_t>(qubit)];
  if (s.collapsed) {
    collapsed_on_.erase(s.wire);  // the bit stays; the qubit starts anew
    end_dropped(s.wire);
  } else {
    emit_main(QDiscard{s.wire});
  }
  const Wire w = next_wire_++;
  emit_main(QInit{false, w, false});
  label(w, true, qubit);
  s = {w, false};
}

}  // namespace zemble::qasm3
