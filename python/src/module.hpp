// The parts of the Python module, each defined in its own file.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"

namespace zemble::python {

namespace py = pybind11;

// The builder, the handles and the controls (build.cpp).
void init_build(py::module_& m);
// Circuits: reading, writing, counting, drawing (circuit.cpp).
void init_circuit(py::module_& m);

// The circuit of a Python function f(builder, *inputs) on fresh inputs of
// the shapes (build.cpp).
BCircuit circuit_of_function(const py::function& f, const py::args& shapes);

// Simulation on the state vector through the library's entry points
// (simulate.cpp): the probabilities of the outcomes of the outputs, and
// `shots` outcomes drawn with the seed. `inputs` holds one value per input
// wire (empty: all 0).
py::dict probabilities_of(const BCircuit& c, const std::vector<bool>& inputs,
                          std::uint64_t seed);
py::dict counts_of(const BCircuit& c, std::int64_t shots, const std::vector<bool>& inputs,
                   std::uint64_t seed);

// An exact Python int of a GMP integer.
py::int_ python_int(const mpz_class& n);

}  // namespace zemble::python
