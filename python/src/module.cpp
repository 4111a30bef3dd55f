// The Python module zemble.
#include <pybind11/pybind11.h>

#include "module.hpp"

PYBIND11_MODULE(zemble, m) {
  namespace py = pybind11;
  m.doc() =
      "Quantum circuits: read them from ASCII or OpenQASM, build them from Python "
      "functions, count their gates exactly, measure their depth, draw them, "
      "simulate them.";
  // Every error of the library arrives as zemble.Error with its message.
  py::register_exception<zemble::Error>(m, "Error", PyExc_Exception);
  zemble::python::init_build(m);
  zemble::python::init_circuit(m);
}
