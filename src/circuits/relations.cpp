#include "zemble/circuits/relations.hpp"

namespace zemble::detail {

// The reversal inside q_is_equal extracts a controlled not, which never
// reads a bit; should an extraction ever fail, the message says which step.
ErrMsgFn reverse_generic_errmsg() {
  return errmsg_prefix("operation not permitted in reversible circuit: ",
                       errmsg_prefix("the equality test, undoing its controlled not: "));
}

}  // namespace zemble::detail
