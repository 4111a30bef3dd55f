// The budget of work of one simulation result (gates applied, runs of
// subroutine bodies and shots), shared by the runs and the choice of a
// simulator, so that each refuses too much work with the same message.
#pragma once

#include "zemble/simulation/run.hpp"
#include "zemble/transformer/transform.hpp"

namespace zemble::detail {

WorkBudget simulation_work_budget(const SimulationOptions& options);

}  // namespace zemble::detail
