// The gate counts of programs read from OpenQASM: their statements apart
// from the bookkeeping gates of the reader (see gatecount.hpp).
#include <algorithm>
#include <vector>

#include "zemble/analysis/gatecount.hpp"
#include "zemble/qasm/program.hpp"

namespace zemble {

bool declares_qasm_registers(const Circuit& circuit) {
  return declares_registers(circuit);
}

bool qasm_bookkeeping_key(const Gatetype& key) {
  // The keys of the gates the reader writes for its bookkeeping.
  static const std::vector<Gatetype> keys = [] {
    std::vector<Gatetype> k;
    for (const Gate& g : bookkeeping_gate_forms())
      k.push_back(unannotate_gatetype(gatetype(g)));
    return k;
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
