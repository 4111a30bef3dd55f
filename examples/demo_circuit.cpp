// A small circuit written as records and printed.
#include <iostream>

#include "zemble/zemble.hpp"

int main() {
  using namespace zemble;
  Circuit c;
  c.inputs = {{0, Wiretype::Qbit}, {1, Wiretype::Qbit}};
  c.gates = {QGate{"H", false, {0}, {}, {}, false},
             QGate{"not", false, {1}, {}, {{0, true}}, false}};
  c.outputs = c.inputs;
  c.wire_count = 2;
  std::cout << c.gates.size() << " gates on " << c.wire_count << " wires\n";
}
