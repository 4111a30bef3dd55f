// Comparisons of a data type that gives only q_less: the sample unsigned
// integer register of uint_register.hpp. Prints q_less and, built from it by
// the defaults, q_geq and q_max of two registers of n qubits.
//
//   compare [n]     registers of n qubits (default 2)
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

#include "uint_register.hpp"
#include "zemble/zemble.hpp"

using namespace zemble;
using sample::QUInt;

int main(int argc, char** argv) {
  try {
    const int n = argc > 1 ? std::stoi(argv[1]) : 2;
    if (n < 1) throw Error("the registers need at least one qubit");
    const QUInt shape = sample::quint_shape(static_cast<std::size_t>(n));
    std::cout << "== q_less\n";
    print_generic(ASCII{}, [](Builder& b, const QUInt& x, const QUInt& y) {
      return q_lt(b, x, y);
    })(shape, shape);
    std::cout << "== q_geq (default: through q_leq and q_greater)\n";
    print_generic(ASCII{}, [](Builder& b, const QUInt& x, const QUInt& y) {
      return q_ge(b, x, y);
    })(shape, shape);
    std::cout << "== q_max (default: a copy of the larger register)\n";
    print_generic(ASCII{}, [](Builder& b, const QUInt& x, const QUInt& y) {
      return std::tuple{x, y, q_max(b, x, y)};
    })(shape, shape);
  } catch (const std::exception& e) {
    std::cerr << "compare: " << e.what() << "\n";
    return 1;
  }
}
