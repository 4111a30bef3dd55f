// The error of a subroutine that reaches itself through calls, for the walks
// that keep a stack of the bodies they are in.
#pragma once

#include <string>

#include "zemble/core/circuit.hpp"
#include "zemble/core/services.hpp"

namespace zemble {

// "subroutine calls itself: f, shape s -> g, shape s -> f, shape s": the
// subroutines of the stack from the first that is `callee` on, then `callee`.
// `id_of(frame)` gives a frame's BoxId, or nullptr for the main circuit.
template <class Frames, class IdOf>
std::string subroutine_cycle_text(const Frames& stack, const BoxId& callee,
                                  IdOf&& id_of) {
  std::string path;
  bool on = false;
  for (const auto& f : stack) {
    const BoxId* id = id_of(f);
    on = on || (id && *id == callee);
    if (on) path += string_of_boxid(*id) + " -> ";
  }
  return "subroutine calls itself: " + path + string_of_boxid(callee);
}

}  // namespace zemble
