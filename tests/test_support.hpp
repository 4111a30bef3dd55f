// Small helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "zemble/circuit.hpp"

namespace zemble::testing {

// The whole content of a file of tests/data/.
inline std::string golden(const std::string& name) {
  std::ifstream in(std::string(ZEMBLE_TEST_DATA) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing golden file " << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Positive and negative controls.
inline Signed pos(Wire w) { return {w, true}; }
inline Signed neg(Wire w) { return {w, false}; }

// The message of the Error that f raises, or "(no error)".
template <class F>
std::string error_of(F&& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace zemble::testing
