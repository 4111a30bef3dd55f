// Small helpers shared by the test programs.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zemble/core/circuit.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/core/services.hpp"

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

// The ASCII document of f(builder, x) on fresh inputs of the shape, without
// the blank line that ends it.
template <class F, class S>
std::string ascii_of(F f, const S& shape) {
  std::ostringstream out;
  print_unary(ASCII{}, std::move(f), shape, out);
  std::string text = out.str();
  EXPECT_TRUE(text.ends_with("\n\n"));
  if (!text.empty()) text.pop_back();
  return text;
}

// The gates of f(builder, x) on fresh inputs of the shape.
template <class F, class S>
std::vector<Gate> gates_of(F f, const S& shape) {
  return bcircuit_of_static_dbcircuit(errmsg_identity(),
                                      erase_result(encapsulate_dynamic(f, shape).second))
      .circuit.gates;
}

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
