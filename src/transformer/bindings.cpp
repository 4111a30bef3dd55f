/*
 * Builds and throws the Error raised for binding failures: a wire missing from the bound list,
 * shown with that list, and a qubit given where a bit is expected or the reverse.
 */
#include "zemble/transformer/bindings.hpp"

namespace zemble::detail {

void throw_unbound(Wire wire, const std::vector<Wire>& bound) {
  std::string list = "[";
  for (std::size_t i = 0; i < bound.size(); ++i) {
    // A comma goes before every entry but the first, so three wires read as [a,b,c] and an empty
    // list as [].
    if (i) list += ',';
    append_int(list, bound[i]);
  }
  list += ']';
  throw Error("unbind: wire (" + int_text(wire) + ") not in bindings: " + list);
}

void throw_expected_qubit() {
  throw Error("Transformer error: expected a qubit, got a bit");
}

void throw_expected_bit() {
  throw Error("Transformer error: expected a bit, got a qubit");
}

}  // namespace zemble::detail
