/*
 * Reports two quantum data lists of different lengths as an Error that gives both lengths.
 */
#include "zemble/core/qdata.hpp"

#include "zemble/core/text.hpp"

namespace zemble::detail {

void throw_length_mismatch(std::size_t a, std::size_t b) {
  throw Error("quantum data: the structures differ: a list of length " +
              int_text(static_cast<std::int64_t>(a)) + " against a list of length " +
              int_text(static_cast<std::int64_t>(b)));
}

}  // namespace zemble::detail
