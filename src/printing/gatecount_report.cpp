// The gate count report. Each section is rendered into a string and written
// and flushed before the next one is computed, so that when a later
// computation fails everything before it is already out.
#include <algorithm>
#include <ios>

#include "report_output.hpp"
#include "zemble/printing/gatecount.hpp"
#include "zemble/services.hpp"
#include "zemble/text.hpp"

namespace zemble {

namespace {

void emit(std::ostream& out, const std::string& text) {
  emit_section(out, text, "gate count report");
}

// The count lines of a map: counts right-aligned in a field as wide as the
// largest count has digits, at least 5; a longer text (a negative count)
// is never cut.
std::string count_lines(const Gatecount& counts) {
  const mpz_class* largest = nullptr;
  for (const auto& [key, c] : counts)
    if (!largest || c > *largest) largest = &c;
  std::size_t width = 5;
  if (largest) {
    const std::string text = int_text(abs(*largest));
    width = std::max(width, text.size());
  }
  std::string out;
  for (const auto& [key, c] : counts) {
    const std::string digits = int_text(c);
    out.append(width - std::min(width, digits.size()), ' ');
    out += digits;
    out += ": ";
    out += utf8_sanitize(string_of_gatetype(key));
    out += '\n';
  }
  return out;
}

mpz_class total(const Gatecount& counts) {
  mpz_class sum = 0;
  for (const auto& [key, c] : counts) sum += c;
  return sum;
}

// The "Total gates", "Inputs" and "Outputs" lines.
std::string totals(const Gatecount& counts, std::size_t inputs, std::size_t outputs) {
  return "Total gates: " + int_text(total(counts)) +
         "\nInputs: " + int_text(static_cast<std::int64_t>(inputs)) +
         "\nOutputs: " + int_text(static_cast<std::int64_t>(outputs)) + "\n";
}

std::string qubits_line(const std::string& n) { return "Qubits in circuit: " + n + "\n"; }

std::string circuit_section(const Gatecount& counts, std::size_t inputs,
                            std::size_t outputs, const mpz_class& qubits) {
  return count_lines(counts) + totals(counts, inputs, outputs) +
         qubits_line(int_text(qubits));
}

std::string circuit_section(const Circuit& c) {
  return circuit_section(gatecount_of_circuit(c), c.inputs.size(), c.outputs.size(),
                         c.wire_count);
}

std::string subroutine_section(const BoxId& id, const TypedSubroutine& def) {
  return "Subroutine: " + str_text(id.name) + "\nShape: " + str_text(id.shape) + "\n" +
         circuit_section(def.body.circuit);
}

// The whole report, given the main circuit's section and its numbers of
// inputs and outputs, the namespace, and the aggregated count and peak
// (computed only when the namespace is not empty, after the sections before
// them are written).
template <class Aggregated, class Peak>
void write_report(std::ostream& out, const std::string& main_section, std::size_t inputs,
                  std::size_t outputs, const Namespace& subroutines,
                  Aggregated&& aggregated, Peak&& peak) {
  emit(out, main_section);
  if (subroutines.empty()) return;
  for (const auto& [id, def] : subroutines)
    emit(out, "\n" + subroutine_section(id, *def));
  emit(out, "\nAggregated gate count:\n");
  const Gatecount counts = aggregated();
  emit(out, count_lines(counts) + totals(counts, inputs, outputs));
  emit(out, qubits_line(int_text(peak())));
}

}  // namespace

void print_gatecount(const Gatecount& counts, std::ostream& out) {
  emit(out, count_lines(counts));
}

void print_gatecounts_circuit(const Circuit& circuit, std::ostream& out) {
  emit(out, circuit_section(circuit));
}

void print_gatecounts_subroutine(const BoxId& id, const TypedSubroutine& def,
                                 std::ostream& out) {
  emit(out, subroutine_section(id, def));
}

void print_gatecounts_bcircuit(const BCircuit& circuit, std::ostream& out) {
  const Circuit& c = circuit.circuit;
  write_report(
      out, circuit_section(c), c.inputs.size(), c.outputs.size(), circuit.subroutines,
      [&] { return aggregate_gatecounts_of_bcircuit(circuit); },
      [&] { return aggregate_maxwires_of_bcircuit(circuit); });
}

void print_gatecounts_dbcircuit(const ErrMsgFn& e, const DBCircuit<Unit>& circuit,
                                std::ostream& out) {
  GatecountRun run(errmsg_prefix("operation not permitted during gate count: ", e),
                   circuit.inputs);
  const DBResult<Unit> result = circuit.stream(run);
  const std::size_t inputs = circuit.inputs.size(), outputs = result.outputs.size();
  write_report(
      out,
      circuit_section(run.flat_count(), inputs, outputs, mpz_class(result.wire_count)),
      inputs, outputs, run.subroutines(), [&] { return run.aggregated_count(); },
      [&] { return run.aggregated_peak(); });
}

}  // namespace zemble
