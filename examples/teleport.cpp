// Teleportation of one qubit. The corrections depend on two measured bits,
// which the circuit reads while it runs: the ASCII printer asks for them on
// standard input (answer 0 or 1), and the gates that follow depend on the
// answers.
//
//   printf '1\n0\n' | teleport
#include "teleport.hpp"

#include <iostream>

#include "zemble/zemble.hpp"

using namespace zemble;

using teleport_example::teleport;

int main() {
  try {
    print_simple(ASCII{}, teleport);
  } catch (const std::exception& e) {
    std::cerr << "teleport: " << e.what() << "\n";
    return 1;
  }
}
