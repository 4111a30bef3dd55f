// Small helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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

// The message of the zemble::Error that f throws, or "(no error)".
inline std::string error_message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace zemble::testing
