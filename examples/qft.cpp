// The quantum Fourier transform on n qubits (default 4), written with the
// builder and printed in the ASCII format:
//
//   qft [n]
#include "qft.hpp"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "zemble/zemble.hpp"

using namespace zemble;

using qft_example::qft;

int main(int argc, char** argv) {
  try {
    const int n = argc > 1 ? std::stoi(argv[1]) : 4;
    if (n < 0) throw Error("the number of qubits must not be negative");
    print_generic(ASCII{}, qft)(std::vector<Qubit>(static_cast<std::size_t>(n)));
  } catch (const std::exception& e) {
    std::cerr << "qft: " << e.what() << "\n";
    return 1;
  }
}
