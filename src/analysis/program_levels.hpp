// The depth of a program read from OpenQASM, statement by statement.
//
// The reader keeps a program's exact meaning with bookkeeping gates that no
// statement shows, and its registers as declaration and element-label
// comments (zemble/qasm/program.hpp tells what each means): a measured qubit
// used again is made anew from a copy of its bit, a reset ends the qubit's
// wire and starts a new one (QInit), a bit measured again has its old wire
// ended, and whenever a wire comes to hold a register element a label names
// the element.
//
// A main circuit that declares registers so is taken as such a program, and
// its depth is the program's own: every gate, measure and reset takes a layer
// on its qubits (a measure also on its bit), a barrier none, a conditional
// gate waits for every bit of its register (and holds them), and the
// bookkeeping gates take none. Each register element has one layer, which
// passes from the wire that held it to the wire that holds it next: a qubit
// made anew after a measurement goes on from the measurement's layer (not the
// later layers of its bit), a reset from the qubit's last layer, and a
// measurement waits for the bit's earlier layer too.
//
// The depth recognises the reader's comments rather than marks on the gates:
// the comments are in every circuit the reader makes, they survive both text
// formats unchanged, and only they tell which element a new wire continues,
// which the layers need. A circuit without the declarations keeps its depth.
#pragma once

#include <gmpxx.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "depth_gates.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble::depth {

class ProgramLevels {
 public:
  explicit ProgramLevels(std::size_t kinds) : stored_(kinds) {}

  // Takes a gate of the main circuit when the circuit is a program read from
  // OpenQASM: true when the gate is done here, false when it is a plain gate
  // for the caller. `Levels` gives level(w) and place(w, level) (which also
  // raises the depth) and gate(view, weight); weight(k, gate, view) is the
  // weight of a gate in kind k.
  template <class Levels, class Weight>
  bool take(const Gate& gate, std::vector<Levels>& levels, Weight&& weight);

 private:
  // Takes a register declaration; false for any other comment.
  bool declare(const Comment& c);
  // The element a label names, or -1 when its register is not declared.
  int element(const std::string& name);
  bool quantum(int element) const { return quantum_[static_cast<std::size_t>(element)]; }
  // The wire that holds an element, if one does.
  std::optional<Wire> wire_of(int element) const;
  // The element a wire holds (leaving it), or -1.
  int release(Wire w);
  void hold(Wire w, int element);

  template <class Levels>
  mpz_class element_level(std::size_t k, int element, Levels& levels) const;

  // A label comment's wire comes to hold the element `name`.
  template <class Levels>
  void label(Wire w, const std::string& name, std::vector<Levels>& levels);

  bool active_ = false;
  std::unordered_map<std::string, bool> registers_;  // name -> quantum
  std::unordered_map<std::string, int> elements_;    // "q[0]" -> element
  std::vector<bool> quantum_;                        // by element
  std::unordered_map<Wire, int> held_;               // wire -> element
  std::unordered_map<int, Wire> wire_;               // element -> wire
  // Per kind: the layer of each element that no wire holds now.
  std::vector<std::unordered_map<int, mpz_class>> stored_;
  // The wire just measured and the qubit it held: the label that follows
  // names the bit, whose earlier layer the measurement waits for.
  std::optional<Wire> measured_;
  int measured_qubit_ = -1;
  std::vector<unsigned> measure_weights_;
  // New wires of resets: their weight per kind.
  std::unordered_map<Wire, std::vector<unsigned>> resets_;
};

template <class Levels>
mpz_class ProgramLevels::element_level(std::size_t k, int element, Levels& levels) const {
  if (const auto w = wire_of(element)) return levels[k].level(*w);
  const auto& stored = stored_[k];
  auto it = stored.find(element);
  return it == stored.end() ? mpz_class(0) : it->second;
}

template <class Levels>
void ProgramLevels::label(Wire w, const std::string& name, std::vector<Levels>& levels) {
  const int e = element(name);
  if (e < 0) return;
  const bool measure = !quantum(e) && measured_ == w;
  std::vector<unsigned> reset;
  if (auto it = resets_.find(w); quantum(e) && it != resets_.end()) {
    reset = std::move(it->second);
    resets_.erase(it);
  }
  for (std::size_t k = 0; k < levels.size(); ++k) {
    // A qubit goes on from its own layer (a reset one layer on), whatever
    // layer its new wire was made at; a bit waits for its wire's layer too.
    mpz_class l = element_level(k, e, levels);
    if (!reset.empty()) l += reset[k];
    if (!quantum(e)) {
      if (measure) l += measure_weights_[k];
      const mpz_class here = levels[k].level(w);
      if (here > l) l = here;
    }
    levels[k].place(w, l);
    if (measure && measured_qubit_ >= 0) stored_[k][measured_qubit_] = l;
  }
  if (const auto old = wire_of(e)) held_.erase(*old);
  for (auto& stored : stored_) stored.erase(e);
  hold(w, e);
}

template <class Levels, class Weight>
bool ProgramLevels::take(const Gate& gate, std::vector<Levels>& levels, Weight&& weight) {
  const auto* comment = std::get_if<Comment>(&gate);
  if (!active_) {
    if (!comment || !declare(*comment)) return false;
    active_ = true;
    return true;
  }
  if (comment) {
    if (declare(*comment) || !is_element_label(*comment)) return true;
    for (const auto& [w, name] : comment->labels) label(w, name, levels);
    measured_.reset();
    return true;
  }
  measured_.reset();
  if (const auto* m = std::get_if<QMeas>(&gate)) {
    const GateView v = view_of(gate);
    measure_weights_.assign(levels.size(), 0);
    for (std::size_t k = 0; k < levels.size(); ++k) {
      measure_weights_[k] = weight(k, gate, v);
      levels[k].gate(v, measure_weights_[k]);
    }
    measured_ = m->wire;
    measured_qubit_ = release(m->wire);
    if (measured_qubit_ >= 0 && !quantum(measured_qubit_)) measured_qubit_ = -1;
    if (measured_qubit_ >= 0) {
      for (std::size_t k = 0; k < levels.size(); ++k)
        stored_[k][measured_qubit_] = levels[k].level(m->wire);
    }
    return true;
  }
  if (const auto* init = std::get_if<QInit>(&gate)) {
    // The layer of a reset is placed when its label names the qubit.
    const GateView v = view_of(gate);
    std::vector<unsigned>& w = resets_[init->wire];
    w.assign(levels.size(), 0);
    for (std::size_t k = 0; k < levels.size(); ++k) w[k] = weight(k, gate, v);
    return true;
  }
  const Bookkeeping kind = bookkeeping_of(gate);
  if (kind != Bookkeeping::WireEnd) return kind == Bookkeeping::BitCopy;
  const Wire ended = wires_of_gate(gate).front();
  // The element of an ended wire keeps its layer for the wire that holds it next.
  const int e = release(ended);
  if (e >= 0)
    for (std::size_t k = 0; k < levels.size(); ++k) stored_[k][e] = levels[k].level(ended);
  return true;
}

}  // namespace zemble::depth
