// Uses the installed headers and library: prints the gate count of a Bell
// pair.
#include <zemble/zemble.hpp>

using namespace zemble;

std::pair<Qubit, Qubit> bell(Builder& b, std::pair<Qubit, Qubit> q) {
  b.hadamard(q.first);
  b.qnot_at(q.second, q.first);
  return q;
}

int main() { print_generic(GateCount{}, bell)(std::pair{qubit, qubit}); }
