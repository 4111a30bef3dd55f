// The parts of the Python module, each defined in its own file.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/simulation/run.hpp"

namespace zemble::python {

namespace py = pybind11;

// The builder, the handles and the controls (build.cpp).
void init_build(py::module_& m);
// Circuits: reading, writing, counting, drawing (circuit.cpp).
void init_circuit(py::module_& m);

// The circuit of a Python function f(builder, *inputs) on fresh inputs of
// the shapes (build.cpp).
BCircuit circuit_of_function(const py::function& f, const py::args& shapes);

// Simulation through the library's entry points
// (simulate.cpp): the probabilities of the outcomes of the outputs, and
// `shots` outcomes drawn with the seed. `inputs` holds one value per input
// wire (empty: all 0).
// The keywords of the simulation methods.
struct PySimulationOptions {
  std::uint64_t seed = 0;
  std::string method = "auto";
  int max_qubits = default_max_qubits;
};
py::dict probabilities_of(const BCircuit& c, const std::vector<bool>& inputs,
                          const PySimulationOptions& options);
py::dict marginal_probabilities_of(const BCircuit& c, const std::vector<Wire>& wires,
                                   const std::vector<bool>& inputs,
                                   const PySimulationOptions& options);
py::dict counts_of(const BCircuit& c, std::int64_t shots, const std::vector<bool>& inputs,
                   const PySimulationOptions& options);
// The amplitudes of the output qubits at the end of one run (see
// FinalState): amplitude i has the k-th output qubit, in ascending wire
// order, at bit k of i.
py::array state_vector_of(const BCircuit& c, const std::vector<bool>& inputs,
                          const PySimulationOptions& options);

// An exact Python int of a GMP integer.
py::int_ python_int(const mpz_class& n);

}  // namespace zemble::python
