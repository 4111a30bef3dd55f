// The Python side of quantum data: qubit and bit handles, and PyData, the
// structure of a Python value (nested lists and tuples of handles and bools)
// as one C++ type that the builder's templates accept.
//
// A Python list becomes a list (shape "[Q,Q]"), a tuple a tuple ("(Q,C)"),
// exactly as std::vector and std::tuple print, so that a circuit built in
// Python carries the subroutine shapes of the same circuit built in C++.
//
// Every handle made by a circuit run carries that run's Session. The builder
// of a run accepts only handles of its own session, so a handle kept after
// its circuit ended, or taken from another circuit, raises zemble.Error
// instead of naming a wire of the wrong circuit. Shapes (zemble.qubit,
// zemble.bit) carry no session.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "zemble/builder/builder.hpp"
#include "zemble/core/circuit.hpp"
#include "zemble/circuits/labels.hpp"
#include "zemble/core/qdata.hpp"

namespace zemble::python {

namespace py = pybind11;

// One run of a circuit function; the builders of its boxes share it.
struct Session {
  bool alive = true;
};
using SessionPtr = std::shared_ptr<Session>;

struct PyQubit {
  Qubit handle;
  SessionPtr session;  // null: a shape
};
struct PyBit {
  Bit handle;
  SessionPtr session;
};

// Data nested deeper than this is refused, so that walking it never
// exhausts the stack.
inline constexpr int max_nesting = 200;

// A Python value of quantum data, or of names for labels.
struct PyData {
  enum class Kind : std::uint8_t { Qubit, Bit, Bool, List, Tuple };
  Kind kind = Kind::Tuple;
  Wire wire = 0;
  std::uint64_t generation = 0;
  bool value = false;
  std::vector<PyData> items;

  static PyData leaf(const Qubit& q) { return {Kind::Qubit, q.wire, q.generation, false, {}}; }
  static PyData leaf(const Bit& c) { return {Kind::Bit, c.wire, c.generation, false, {}}; }
  static PyData leaf(bool v) { return {Kind::Bool, 0, 0, v, {}}; }
  bool is_leaf() const { return kind != Kind::List && kind != Kind::Tuple; }
};

// Python value -> PyData. Every handle must be a shape or belong to
// `session`, else zemble.Error (a handle of another circuit); a value that
// is not data raises TypeError. With no session (shapes of a new circuit)
// any handle is taken for its structure.
PyData data_from_python(const py::handle& value, const SessionPtr& session,
                        const char* what);
// PyData -> Python value, handles of `session`.
py::object data_to_python(const PyData& data, const SessionPtr& session);

// Names for labels: a string, or lists and tuples of names.
struct PyNames {
  bool is_text = true;
  bool is_list = false;
  std::string text;
  std::vector<PyNames> items;
};
PyNames names_from_python(const py::handle& value);

[[noreturn]] void throw_shape_mismatch(const PyData& a, const PyData& b);

}  // namespace zemble::python

namespace zemble {

// The traversal of PyData; its structure is known only at run time.
template <>
struct QCData<python::PyData> {
  using D = python::PyData;
  static constexpr bool one_shape = false;

  template <class F>
  static D map(const D& x, F& f) {
    if (x.is_leaf()) return visit(x, [&](const auto& leaf) { return as_data(f(leaf)); });
    D out{x.kind, 0, 0, false, {}};
    out.items.reserve(x.items.size());
    for (const D& e : x.items) out.items.push_back(map(e, f));
    return out;
  }
  template <class F>
  static D zip(const D& x, const D& y, F& f) {
    if (x.is_leaf() && y.is_leaf()) {
      return visit(x, [&](const auto& a) {
        return visit(y, [&](const auto& b) -> D {
          if constexpr (std::is_invocable_v<F&, decltype(a), decltype(b)>) {
            return as_data(f(a, b));
          } else {
            python::throw_shape_mismatch(x, y);
          }
        });
      });
    }
    if (x.kind != y.kind) python::throw_shape_mismatch(x, y);
    if (x.items.size() != y.items.size())
      detail::throw_length_mismatch(x.items.size(), y.items.size());
    D out{x.kind, 0, 0, false, {}};
    out.items.reserve(x.items.size());
    for (std::size_t i = 0; i < x.items.size(); ++i)
      out.items.push_back(zip(x.items[i], y.items[i], f));
    return out;
  }
  template <class F>
  static void each(const D& x, F& f) {
    if (x.is_leaf()) {
      visit(x, [&](const auto& leaf) {
        f(leaf);
        return 0;
      });
      return;
    }
    for (const D& e : x.items) each(e, f);
  }
  static void shape_text(std::string& out, const D& x) {
    switch (x.kind) {
      case D::Kind::Qubit: out += 'Q'; return;
      case D::Kind::Bit: out += 'C'; return;
      case D::Kind::Bool: out += 'B'; return;
      default: break;
    }
    const bool list = x.kind == D::Kind::List;
    out += list ? '[' : '(';
    for (std::size_t i = 0; i < x.items.size(); ++i) {
      if (i > 0) out += ',';
      shape_text(out, x.items[i]);
    }
    out += list ? ']' : ')';
  }
  // The type is known only with a value; shape_text names it.
  static void type_text(std::string& out) { out += "Data"; }

 private:
  template <class G>
  static auto visit(const D& x, G&& g) {
    switch (x.kind) {
      case D::Kind::Qubit: return g(Qubit{x.wire, x.generation});
      case D::Kind::Bit: return g(Bit{x.wire, x.generation});
      default: return g(x.value);
    }
  }
  // A mapped leaf; results that are not data (the counters of side-effect
  // walks) become false leaves.
  template <class R>
  static D as_data(const R& r) {
    if constexpr (std::is_same_v<R, D>) {
      return r;
    } else if constexpr (std::is_same_v<R, Qubit> || std::is_same_v<R, Bit> ||
                         std::is_same_v<R, bool>) {
      return D::leaf(r);
    } else {
      return D::leaf(false);
    }
  }
};

// Labels of PyData with names of the same structure, by the rules of the
// C++ data types: one name subscripts a list's elements and a tuple's
// components (tuples of 2 to 10), a list of names labels a list pairwise up
// to the shorter, a tuple of names a tuple of the same size.
template <>
struct Labelable<python::PyData, python::PyNames> {
  static void label_rec(LabelState& st, const python::PyData& x, const python::PyNames& l);
};

}  // namespace zemble
