// A ripple-carry adder boxed as a subroutine and called several times: once,
// repeated three times, inverted (a subtraction) and controlled. The ASCII
// output ends with one section per boxed subroutine.
//
//   adder [--format KEYWORD] [n]
//     registers of n qubits (default 3), printed in the format named by
//     KEYWORD (ascii, gatecount, ...; default ascii)
#include "adder.hpp"

#include <cstdlib>
#include <iostream>
#include <string>
#include <tuple>
#include <vector>

#include "zemble/zemble.hpp"

using namespace zemble;

using namespace adder_example;

int main(int argc, char** argv) {
  try {
    Format format = ASCII{};
    int arg = 1;
    if (arg + 1 < argc && std::string(argv[arg]) == "--format") {
      const std::string keyword = argv[arg + 1];
      bool known = false;
      for (const auto& [name, f] : format_enum())
        if (name == keyword) {
          format = f;
          known = true;
        }
      if (!known) throw Error("unknown format \"" + keyword + "\"");
      arg += 2;
    }
    const int n = arg < argc ? std::stoi(argv[arg]) : 3;
    if (n < 1) throw Error("the registers need at least one qubit");
    const Register shape(static_cast<std::size_t>(n));
    print_generic(format, program)(shape, shape, qubit);
  } catch (const std::exception& e) {
    std::cerr << "adder: " << e.what() << "\n";
    return 1;
  }
}
