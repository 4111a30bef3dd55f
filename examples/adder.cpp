// A ripple-carry adder boxed as a subroutine and called several times: once,
// repeated three times, inverted (a subtraction) and controlled. Comments
// label the registers' wires before and after. The ASCII output ends with one
// section per boxed subroutine.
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

#include "format_option.hpp"
#include "zemble/zemble.hpp"

using namespace zemble;

using namespace adder_example;

int main(int argc, char** argv) {
  try {
    int arg = 1;
    const Format format = example::format_option(arg, argc, argv);
    const int n = arg < argc ? std::stoi(argv[arg]) : 3;
    if (n < 1) throw Error("the registers need at least one qubit");
    const Register shape(static_cast<std::size_t>(n));
    print_generic(format, program)(shape, shape, qubit);
  } catch (const std::exception& e) {
    std::cerr << "adder: " << e.what() << "\n";
    return 1;
  }
}
