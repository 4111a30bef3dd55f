// Writing a report section by section.
#pragma once

#include <ios>
#include <ostream>
#include <string>

#include "zemble/core/circuit.hpp"

namespace zemble {

// Writes and flushes, so that what is written stays out when a later
// computation fails; a stream that fails (or throws, when its exceptions are
// switched on) raises Error(report + ": writing the output failed").
inline void emit_section(std::ostream& out, const std::string& text, const char* report) {
  bool ok = false;
  try {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    ok = static_cast<bool>(out);
  } catch (const std::ios_base::failure&) {
  }
  if (!ok) throw Error(std::string(report) + ": writing the output failed");
}

}  // namespace zemble
