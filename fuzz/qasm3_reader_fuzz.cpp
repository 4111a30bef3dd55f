// Fuzz target of the OpenQASM 3 reader and writer: any bytes are read as a
// program (with no include files). A malformed program must be refused with
// zemble::Error and nothing else; a program read must have finite
// parameters, and what the writer makes of it must read back to the same
// gate counts and be written the same way again.
//
// Loops read value by value and subroutines read in place are bounded by the
// reader (a few million gates and values), which is legitimate but would make
// a run take seconds under the sanitizers. Inputs that could ask for that
// much (a number above `largest_number`, a number with an exponent, a
// multiplication or shift, more than one loop or subroutine) are therefore
// skipped.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "finite_parameters.hpp"
#include "zemble/analysis/gatecount.hpp"
#include "zemble/qasm/reader3.hpp"
#include "zemble/qasm/writer.hpp"

namespace {

constexpr unsigned largest_number = 64;

std::size_t occurrences(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1))
    ++n;
  return n;
}

bool too_much_work(std::string_view text) {
  if (occurrences(text, "for") > 1 || occurrences(text, "def") > 1 ||
      text.find_first_of("*<") != std::string_view::npos)
    return true;
  unsigned long long value = 0;
  bool digits = false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > largest_number) return true;
      digits = true;
    } else {
      // A number with an exponent (7e6, 1.E7) may be as large as it likes.
      if (digits && (c == 'e' || c == 'E')) return true;
      value = 0;
      digits = digits && c == '.';
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (too_much_work(text)) return 0;
  const zemble::QasmIncludeReader no_files = [](const std::string& path,
                                                const std::string&) -> std::string {
    throw zemble::Error("cannot read included file \"" + path + "\"");
  };
  zemble::BCircuit circuit;
  try {
    circuit = zemble::read_qasm3(text, "fuzz.qasm", no_files);
  } catch (const zemble::Error&) {
    return 0;
  }
  if (!fuzz::finite_parameters(circuit)) __builtin_trap();
  std::string written;
  try {
    written = zemble::qasm3_of_bcircuit(circuit);
  } catch (const zemble::Error&) {
    return 0;  // a circuit without an OpenQASM 3 form
  }
  const zemble::BCircuit back = zemble::read_qasm3(written, "written.qasm", no_files);
  if (zemble::aggregate_gatecounts_of_bcircuit(back) !=
      zemble::aggregate_gatecounts_of_bcircuit(circuit))
    __builtin_trap();
  if (zemble::qasm3_of_bcircuit(back) != written) __builtin_trap();
  return 0;
}
