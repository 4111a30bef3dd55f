// The parts of the Python module, each defined in its own file.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "zemble/circuit.hpp"

namespace zemble::python {

namespace py = pybind11;

// The builder, the handles and the controls (build.cpp).
void init_build(py::module_& m);
// Circuits: reading, writing, counting, drawing (circuit.cpp).
void init_circuit(py::module_& m);

// The circuit of a Python function f(builder, *inputs) on fresh inputs of
// the shapes (build.cpp).
BCircuit circuit_of_function(const py::function& f, const py::args& shapes);

// An exact Python int of a GMP integer.
py::int_ python_int(const mpz_class& n);

}  // namespace zemble::python
