/// @file
/// How a drawing is folded into pages: not at all, at a number of columns,
/// or to fit the paper (<zemble/drawing/fold.hpp> says how folding draws).
#pragma once

#include <cstdint>
#include <variant>

namespace zemble {

/// Not folded: one page per circuit, as wide as it needs.
struct NoFold {
  friend bool operator==(const NoFold&, const NoFold&) = default;
};
/// At most `columns` columns of gates per page; at least 1.
struct FoldColumns {
  std::int64_t columns = 0;  ///< the most columns of gates per page (1 or more)
  friend bool operator==(const FoldColumns&, const FoldColumns&) = default;
};
/// As many columns as fit a landscape page of A4 and of US letter.
struct FoldToPaper {
  friend bool operator==(const FoldToPaper&, const FoldToPaper&) = default;
};
/// How a drawing is folded into pages.
using Fold = std::variant<NoFold, FoldColumns, FoldToPaper>;

}  // namespace zemble
