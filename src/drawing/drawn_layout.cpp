/*
 * Lays out a circuit for drawing, folded at a given column count. It pairs each gate with its
 * program role, which is exported as a DrawnRole. drawn_as_program reports whether program_roles
 * finds any roles in the main circuit.
 */
#include "zemble/drawing/drawn_layout.hpp"

#include <limits>

#include "program_view.hpp"

namespace zemble {

using drawing_detail::Role;

// The cast below converts Role to DrawnRole by number, so the two enums must keep matching values.
static_assert(static_cast<int>(DrawnRole::Plain) == static_cast<int>(Role::Plain) &&
              static_cast<int>(DrawnRole::Hidden) == static_cast<int>(Role::Hidden) &&
              static_cast<int>(DrawnRole::Slot) == static_cast<int>(Role::Slot) &&
              static_cast<int>(DrawnRole::Names) == static_cast<int>(Role::Names) &&
              static_cast<int>(DrawnRole::Barrier) == static_cast<int>(Role::Barrier));

DrawnLayout drawn_layout(const FormatStyle& style, const Circuit& circuit,
                         std::int64_t columns, bool in_program) {
  const std::vector<Role> roles = drawing_detail::program_roles(circuit, in_program);
  DrawnLayout out;
  out.layout = drawing_detail::fold_layout_in(
      style, circuit.gates,
      columns == 0 ? std::numeric_limits<std::int64_t>::max() : columns, roles);
  out.roles.reserve(roles.size());
  for (Role r : roles) out.roles.push_back(static_cast<DrawnRole>(r));
  return out;
}

bool drawn_as_program(const Circuit& main) {
  return !drawing_detail::program_roles(main).empty();
}

}  // namespace zemble
