// One boolean function, written once over its boolean type, used two ways:
// evaluated on bool (its truth table), and lifted into a circuit with the
// circuit boolean QBool: an oracle whose output qubit holds the function's
// value for the basis state on its inputs.
//
//   oracle [--format KEYWORD]
//     prints the truth table, then the oracle in the format named by KEYWORD
//     (ascii, gatecount, ...; default: ascii, then gatecount)
#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "zemble/circuits/boolgen.hpp"
#include "zemble/zemble.hpp"

using namespace zemble;

// x < y for two numbers of three bits, least significant bit first. The
// highest bit where x and y differ decides; where they agree, the lower bits
// decide. The branches are lambdas, so that lifted code emits their gates
// in order (and classical code evaluates only the branch it takes).
template <class B>
B less_than(std::array<B, 3> x, std::array<B, 3> y) {
  B less = !x[0] && y[0];
  for (std::size_t i = 1; i < 3; ++i)
    less = if_then_else(
        x[i] == y[i], [&] { return less; }, [&] { return !x[i] && y[i]; });
  return less;
}

std::array<bool, 3> bits_of(unsigned n) {
  return {(n & 1) != 0, (n & 2) != 0, (n & 4) != 0};
}

int main(int argc, char** argv) {
  try {
    std::vector<Format> formats{ASCII{}, GateCount{}};
    if (argc == 3 && std::string(argv[1]) == "--format") {
      formats.clear();
      for (const auto& [name, f] : format_enum())
        if (name == argv[2]) formats.push_back(f);
      if (formats.empty()) throw Error("unknown format \"" + std::string(argv[2]) + "\"");
    } else if (argc != 1) {
      throw Error("usage: oracle [--format KEYWORD]");
    }

    // Classically: row x, column y, 1 where x < y.
    std::cout << "x < y   y=01234567\n";
    for (unsigned x = 0; x < 8; ++x) {
      std::cout << "      x=" << x << " ";
      for (unsigned y = 0; y < 8; ++y)
        std::cout << (less_than(bits_of(x), bits_of(y)) ? 1 : 0);
      std::cout << "\n";
    }
    std::cout << "\n";

    // Lifted: the same code on qubits.
    const auto oracle = decToCircMonad(less_than<QBool>);
    const std::array<Qubit, 3> number{};
    for (const Format& format : formats) print_generic(format, oracle)(number, number);
  } catch (const std::exception& e) {
    std::cerr << "oracle: " << e.what() << "\n";
    return 1;
  }
}
