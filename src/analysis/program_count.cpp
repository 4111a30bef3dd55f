// The gate counts of programs read from OpenQASM: their statements apart
// from the bookkeeping gates of the reader (see gatecount.hpp).
#include <array>
#include <string_view>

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
  struct Bookkeeping {
    std::string_view name;
    ControlCounts controls;
  };
  // The copy of a measured bit into a new qubit, and the ends of replaced wires.
  static constexpr std::array<Bookkeeping, 5> keys = {{
      {"CInit0", nocontrols},
      {"CNot", {1, 0}},
      {"Prep", nocontrols},
      {"Discard", nocontrols},
      {"CDiscard", nocontrols},
  }};
  const auto* g = std::get_if<GatetypeGate>(&key);
  if (!g) return false;
  for (const Bookkeeping& k : keys)
    if (g->name == k.name && g->controls == k.controls) return true;
  return false;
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
