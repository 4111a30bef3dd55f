// Compiled by the tests, which expect it to fail: a type whose QOrd gives
// neither q_less nor q_greater cannot be compared.
#include "zemble/circuits/relations.hpp"

using Unordered = std::vector<zemble::Qubit>;

zemble::Qubit compare(zemble::Builder& b, const Unordered& x, const Unordered& y) {
  return zemble::q_leq(b, x, y);
}
