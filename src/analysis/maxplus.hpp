// Max-plus arithmetic on GMP integers for the depth of circuits: sums along a
// path, maxima across paths, minus infinity for no path at all.
//
// A summary of a circuit maps the layers at which its input wires become
// free to the layers at which its output wires do: one row per output, each
// the longest path to that output from each input (a sparse row, columns
// missing from it are minus infinity). Two more rows and columns complete
// it: index 0 stands, as a column, for the constant 0 (paths that start
// inside the circuit), and, as a row, for the longest path to anywhere in it;
// index 1 is the control line, the wires of the controls that a call adds to
// every gate it reaches. Inputs and outputs follow from index 2 on. With this
// layout the summary of the inverse circuit is the transpose.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace zemble::maxplus {

inline constexpr std::uint32_t anywhere = 0;  // as a row; the constant 0 as a column
inline constexpr std::uint32_t control = 1;
inline constexpr std::uint32_t first = 2;

// Entries sorted by column; a column not present is minus infinity.
using Row = std::vector<std::pair<std::uint32_t, mpz_class>>;

// shift + a, entry by entry.
Row shifted(const Row& a, const mpz_class& shift);
// The larger of a and b, column by column.
Row join(const Row& a, const Row& b);
// The row {column: 0}.
Row unit(std::uint32_t column);

// The maximum of many shifted rows, column by column, in time linear in the
// entries added (joining them two at a time would copy the growing result
// once per row). Keeps its storage between uses.
class Accumulator {
 public:
  // Adds the entry (column, v).
  void add(std::uint32_t column, const mpz_class& v);
  // Adds shift + r, entry by entry.
  void add(const Row& r, const mpz_class& shift);
  bool empty() const { return touched_.empty(); }
  // The maximum of what was added since the last take, sorted by column.
  Row take();

 private:
  mpz_class& slot(std::uint32_t column, bool& fresh);

  std::vector<mpz_class> value_;
  std::vector<char> present_;
  std::vector<std::uint32_t> touched_;
  mpz_class sum_;
};
// The largest entry; minus infinity (nullopt-like: false) for an empty row.
bool row_max(const Row& a, mpz_class& out);

// A max-plus affine function of the inputs of the circuit being summarised:
// offset + row. Rows are shared between the wires that a gate leaves at the
// same layer; a function without a row is a wire that does not exist.
struct Fn {
  mpz_class offset;
  std::shared_ptr<const Row> row;
  explicit operator bool() const { return row != nullptr; }
};

// The function offset + {column: 0}.
Fn unit_fn(std::uint32_t column, const mpz_class& offset = 0);
// The larger of the functions, plus `weight`; the constant 0 when there are
// none (a gate that only creates wires begins at layer 0).
Fn join_fns(const std::vector<const Fn*>& fns, unsigned weight);
// The row offset + row.
Row materialize(const Fn& f);

struct Summary {
  std::uint32_t inputs = 0;
  std::uint32_t outputs = 0;
  bool control_touched = false;  // some gate occupies the control line
  std::vector<Row> rows;         // outputs + first rows
};

// The summary of a circuit with `n` wires that does nothing.
Summary identity(std::uint32_t n);
Summary transpose(const Summary& s);
// The summary of `a` followed by `b`, both on the same n wires (n inputs and
// n outputs, output i being the wire of input i).
Summary compose(const Summary& a, const Summary& b);
// `s` repeated r times (r >= 0), by repeated squaring.
Summary power(const Summary& s, const mpz_class& r);

}  // namespace zemble::maxplus
