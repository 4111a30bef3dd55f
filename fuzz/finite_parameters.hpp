// What both fuzz targets demand of a circuit that a reader accepted: every
// rotation angle and phase is a finite number (a reader refuses any other).
#pragma once

#include <cmath>
#include <variant>

#include "zemble/core/circuit.hpp"

namespace fuzz {

inline bool finite_parameters(const zemble::Circuit& c) {
  for (const zemble::Gate& g : c.gates) {
    if (const auto* r = std::get_if<zemble::QRot>(&g); r && !std::isfinite(r->parameter))
      return false;
    if (const auto* p = std::get_if<zemble::GPhase>(&g); p && !std::isfinite(p->t))
      return false;
  }
  return true;
}

inline bool finite_parameters(const zemble::BCircuit& bc) {
  if (!finite_parameters(bc.circuit)) return false;
  for (const auto& entry : bc.subroutines) {
    if (!finite_parameters(entry.second->body.circuit)) return false;
  }
  return true;
}

}  // namespace fuzz
