// The quantum Fourier transform on n qubits (default 4), written with the
// builder and printed:
//
//   qft [--format KEYWORD] [n]
//     printed in the format named by KEYWORD (ascii, pdf, ps, eps, gatecount,
//     ...; default ascii)
#include "qft.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "format_option.hpp"
#include "zemble/zemble.hpp"

using namespace zemble;

using qft_example::qft;

int main(int argc, char** argv) {
  try {
    int arg = 1;
    const Format format = example::format_option(arg, argc, argv);
    const int n = arg < argc ? std::stoi(argv[arg]) : 4;
    if (n < 0) throw Error("the number of qubits must not be negative");
    print_generic(format, qft)(std::vector<Qubit>(static_cast<std::size_t>(n)));
  } catch (const std::exception& e) {
    std::cerr << "qft: " << e.what() << "\n";
    return 1;
  }
}
