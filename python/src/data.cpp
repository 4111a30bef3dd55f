/*
 * Converts Python values into PyData trees and back, and pairs PyData with PyNames trees for
 * labels. convert walks lists and tuples recursively, refuses handles of ended or other sessions,
 * and raises TypeError for anything that is not a qubit, bit, bool, list or tuple. data_to_python
 * rebuilds Python objects and tags every handle with the session it is given. label_rec walks data
 * and names together, descending into subscripts when one name covers a container.
 */
#include "data.hpp"

#include <string>
#include <utility>

namespace zemble::python {

namespace {

using Kind = PyData::Kind;

// Error when a handle is not one of the session's.
void check_session(const SessionPtr& handle, const SessionPtr& session, const char* kind,
                   Wire wire, const char* what) {
  // A shape as a wire: the builder names the error.
  if (!handle || !session || handle == session) return;
  // Reached only when both sessions are set and differ; the alive flag separates a handle kept
  // past the end of its run from one of another live circuit.
  if (!handle->alive)
    throw Error(std::string(what) + ": the " + kind + " on wire " + std::to_string(wire) +
                " belongs to a circuit that has ended");
  throw Error(std::string(what) + ": the " + kind + " on wire " + std::to_string(wire) +
              " belongs to another circuit");
}

PyData convert(const py::handle& value, const SessionPtr& session, const char* what,
               int depth) {
  // Depth starts at 0 for the top value, so up to max_nesting levels of nested containers pass,
  // and the next level throws before any recursion.
  if (depth > max_nesting)
    throw Error(std::string(what) + ": data nested deeper than " +
                std::to_string(max_nesting) + " levels");
  if (py::isinstance<PyQubit>(value)) {
    const auto& q = value.cast<const PyQubit&>();
    check_session(q.session, session, "qubit", q.handle.wire, what);
    return PyData::leaf(q.handle);
  }
  if (py::isinstance<PyBit>(value)) {
    const auto& c = value.cast<const PyBit&>();
    check_session(c.session, session, "bit", c.handle.wire, what);
    return PyData::leaf(c.handle);
  }
  // Only a real Python bool matches here, so an int such as 1 falls through to the TypeError
  // below.
  if (py::isinstance<py::bool_>(value)) return PyData::leaf(value.cast<bool>());
  const bool list = py::isinstance<py::list>(value);
  if (!list && !py::isinstance<py::tuple>(value))
    throw py::type_error(std::string(what) +
                         ": expected a qubit, a bit, a bool, or a list or tuple of "
                         "these, found " +
                         std::string(py::str(py::type::of(value).attr("__name__"))));
  // A container keeps no wire, generation or value; its kind records list versus tuple so the
  // shape prints as brackets or parentheses.
  PyData out{list ? Kind::List : Kind::Tuple, 0, 0, false, {}};
  const auto seq = py::reinterpret_borrow<py::sequence>(value);
  out.items.reserve(seq.size());
  for (const auto& e : seq) out.items.push_back(convert(e, session, what, depth + 1));
  return out;
}

PyNames names(const py::handle& value, int depth) {
  if (depth > max_nesting)
    throw Error("label: names nested deeper than " + std::to_string(max_nesting) +
                " levels");
  // A str is tested before the sequence check so that a name is taken whole rather than as a
  // sequence of characters.
  if (py::isinstance<py::str>(value)) return {true, false, value.cast<std::string>(), {}};
  const bool list = py::isinstance<py::list>(value);
  if (!list && !py::isinstance<py::tuple>(value))
    throw py::type_error(
        "label: expected a name, or a list or tuple of names, found " +
        std::string(py::str(py::type::of(value).attr("__name__"))));
  PyNames out{false, list, {}, {}};
  for (const auto& e : py::reinterpret_borrow<py::sequence>(value))
    out.items.push_back(names(e, depth + 1));
  return out;
}

const char* kind_text(const PyData& d) {
  switch (d.kind) {
    case Kind::Qubit: return "a qubit";
    case Kind::Bit: return "a bit";
    case Kind::Bool: return "a bool";
    case Kind::List: return "a list";
    case Kind::Tuple: return "a tuple";
  }
  // Reached only for a kind outside the enumerators, giving empty text.
  return "";
}

[[noreturn]] void label_mismatch(const PyData& x, const char* names) {
  throw Error(std::string("label: ") + kind_text(x) + " cannot be labelled with " + names);
}

}  // namespace

PyData data_from_python(const py::handle& value, const SessionPtr& session,
                        const char* what) {
  return convert(value, session, what, 0);
}

py::object data_to_python(const PyData& data, const SessionPtr& session) {
  switch (data.kind) {
    // New handles take the session passed in, not any earlier one, so the builder of that session
    // accepts them.
    case Kind::Qubit: return py::cast(PyQubit{{data.wire, data.generation}, session});
    case Kind::Bit: return py::cast(PyBit{{data.wire, data.generation}, session});
    case Kind::Bool: return py::bool_(data.value);
    case Kind::List: {
      py::list out(data.items.size());
      for (std::size_t i = 0; i < data.items.size(); ++i)
        out[i] = data_to_python(data.items[i], session);
      return out;
    }
    case Kind::Tuple: {
      py::tuple out(data.items.size());
      for (std::size_t i = 0; i < data.items.size(); ++i)
        out[i] = data_to_python(data.items[i], session);
      return out;
    }
  }
  return py::none();
}

PyNames names_from_python(const py::handle& value) { return names(value, 0); }

void throw_shape_mismatch(const PyData& a, const PyData& b) {
  throw Error(std::string("data of mismatched shapes: ") + kind_text(a) + " and " +
              kind_text(b));
}

}  // namespace zemble::python

namespace zemble {

void Labelable<python::PyData, python::PyNames>::label_rec(LabelState& st,
                                                          const python::PyData& x,
                                                          const python::PyNames& l) {
  using Kind = python::PyData::Kind;
  switch (x.kind) {
    case Kind::Qubit:
    case Kind::Bit:
      // A qubit or bit takes exactly one name, never a container of names.
      if (!l.is_text) python::label_mismatch(x, "a list or tuple of names");
      st.label_wire(x.wire, l.text);
      return;
    case Kind::Bool:
      return;
    case Kind::List:
      // One name over a list labels every element with that name under its index subscript, for
      // example three qubits under subscripts 0, 1 and 2.
      if (l.is_text) {
        for (std::size_t i = 0; i < x.items.size(); ++i)
          st.with_subscript(std::to_string(i),
                            [&](LabelState& in) { label_rec(in, x.items[i], l); });
        return;
      }
      if (!l.is_list) python::label_mismatch(x, "a tuple of names");
      // Pairs run to the shorter of the two lists, so extra elements or extra names are left
      // unused without error.
      for (std::size_t i = 0; i < x.items.size() && i < l.items.size(); ++i)
        label_rec(st, x.items[i], l.items[i]);
      return;
    case Kind::Tuple:
      // An empty tuple labels nothing and accepts names of any form.
      if (x.items.empty()) return;
      if (l.is_text) {
        // Each subscript is a single character '0' + i, so the cap of 10 keeps every subscript a
        // single digit.
        if (x.items.size() < 2 || x.items.size() > 10)
          throw Error("label: a tuple of " + std::to_string(x.items.size()) +
                      " components cannot take one name (2 to 10 can)");
        for (std::size_t i = 0; i < x.items.size(); ++i)
          st.with_subscript(std::string(1, static_cast<char>('0' + i)),
                            [&](LabelState& in) { label_rec(in, x.items[i], l); });
        return;
      }
      // A tuple of names must match the tuple's size exactly, and a list of names is refused even
      // when its size matches.
      if (l.is_list || l.items.size() != x.items.size())
        throw Error("label: a tuple of " + std::to_string(x.items.size()) +
                    " components needs one name or a tuple of as many names");
      for (std::size_t i = 0; i < x.items.size(); ++i) label_rec(st, x.items[i], l.items[i]);
      return;
  }
}

}  // namespace zemble
