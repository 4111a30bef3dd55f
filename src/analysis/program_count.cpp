// The gate counts of programs read from OpenQASM: their statements apart
// from the bookkeeping gates of the reader (see gatecount.hpp).
#include <algorithm>
#include <array>

#include "zemble/analysis/gatecount.hpp"
#include "zemble/qasm/registers.hpp"

namespace zemble {

bool declares_qasm_registers(const Circuit& circuit) {
  for (const Gate& g : circuit.gates) {
    const auto* c = std::get_if<Comment>(&g);
    if (c && register_declaration(*c)) return true;
  }
  return false;
}

bool qasm_bookkeeping_key(const Gatetype& key) {
  // The copy of a measured bit into a new qubit, and the ends of replaced
  // wires: the keys of the gates the reader writes for them.
  static const std::array<Gatetype, 5> keys = [] {
    auto key_of = [](const Gate& g) { return unannotate_gatetype(gatetype(g)); };
    return std::array<Gatetype, 5>{
        key_of(CInit{.value = false, .wire = 0}),
        key_of(CNot{.target = 0, .controls = {{1, true}}}),
        key_of(QPrep{.wire = 0}),
        key_of(QDiscard{.wire = 0}),
        key_of(CDiscard{.wire = 0}),
    };
  }();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

ProgramCount split_qasm_bookkeeping(const Gatecount& counts) {
  ProgramCount out;
  for (const auto& [key, n] : counts) {
    Gatecount& to = qasm_bookkeeping_key(key) ? out.bookkeeping : out.statements;
    to.emplace_hint(to.end(), key, n);
  }
  return out;
}

}  // namespace zemble
