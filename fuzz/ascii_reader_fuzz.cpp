// Fuzz target of the ASCII reader: any bytes are read as a document. A
// malformed document must be refused with zemble::Error and nothing else; a
// document that reads must hold only finite parameters and print, and what it
// prints must read back and print to the same text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "finite_parameters.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/ascii/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  zemble::BCircuit circuit;
  try {
    circuit = zemble::bcircuit_of_ascii(text);
  } catch (const zemble::Error&) {
    return 0;
  }
  if (!fuzz::finite_parameters(circuit)) __builtin_trap();
  const std::string printed = zemble::ascii_of_bcircuit(circuit);
  if (zemble::ascii_of_bcircuit(zemble::bcircuit_of_ascii(printed)) != printed)
    __builtin_trap();
  return 0;
}
