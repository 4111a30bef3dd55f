// zemble-sim [--shots N] [--seed S] [--from ascii|qasm|qasm3] [--method M]
// [--max-qubits N] [--verbose] [FILE]: simulates a circuit in the ASCII
// circuit format or an OpenQASM 2.0 or 3 program from FILE (standard input
// when FILE is absent or "-") with the chosen method (by default the
// basis-state simulator when it can, else the stabilizer simulator when it
// can, else the state vector), and prints the probabilities of the outcomes of the
// measured bits (of the output qubits when no output is a bit), or with --shots N the
// counts of N sampled outcomes, drawn with the seed S (default 0).
//
// One line per outcome, sorted by outcome: the outcome as bits, the highest
// index first, then a blank and the probability or the count. The state
// vector's probabilities are rounded to 12 significant digits, in the
// shortest form that reads back to that value (outcomes below 1e-12 are left
// out); those of the basis-state and stabilizer methods are exact (1, or a
// multiple of 2^-k for k up to 20) and written as their exact decimal. OpenQASM outcomes
// list the classical registers in reverse order of declaration, separated by a blank;
// ASCII outcomes list the output bit wires, the highest wire first.
//
// Exit status: 0 on success, 1 on an error (the document cannot be read or is
// malformed, the simulation fails, the circuit needs more memory than
// allowed), 2 on a usage error.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "tool_input.hpp"
#include "zemble/ascii/reader.hpp"
#include "zemble/core/output.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/qasm/reader3.hpp"
#include "zemble/simulation/outcome_groups.hpp"
#include "zemble/simulation/outcome_table.hpp"
#include "zemble/simulation/run.hpp"
#include "zemble/simulation/state_vector.hpp"

namespace {

constexpr std::string_view program = "zemble-sim";
constexpr const char* usage_line =
    "usage: zemble-sim [--shots N] [--seed S] [--from ascii|qasm|qasm3] [--method M]\n"
    "                  [--max-qubits N] [--verbose] [FILE]\n";

void print_help() {
  std::cout
      << usage_line
      << "\n"
         "Simulates a circuit in the ASCII circuit format or an OpenQASM 2.0 or 3\n"
         "program from FILE, or from standard input when FILE is absent or \"-\",\n"
         "and prints the probability of each outcome of the measured bits (of the\n"
         "output qubits when nothing is measured), one line per outcome: the bits,\n"
         "the highest index first, a blank and the probability. OpenQASM outcomes\n"
         "list the classical registers, the last declared first, separated by a\n"
         "blank.\n"
         "\n"
         "  --shots N        print the counts of N sampled outcomes instead\n"
         "  --seed S         seed of the sampling and of measurements (default 0)\n"
         "  --from LANGUAGE  read FILE as ascii (the ASCII circuit format), qasm\n"
         "                   (OpenQASM, of the version its first line names) or\n"
         "                   qasm3 (OpenQASM 3, for a program without that line);\n"
         "                   by default a document whose first statement is an\n"
         "                   OPENQASM line is read as that version of OpenQASM\n"
         "  --method M       auto (the default), basis, stabilizer or statevector:\n"
         "                   basis runs circuits whose gates map basis states to\n"
         "                   basis states, stabilizer Clifford circuits of any\n"
         "                   width, statevector any circuit; auto takes the first\n"
         "                   of basis, stabilizer, statevector that runs every gate\n"
         "  --max-qubits N   the most qubits alive at once in the state vector\n"
         "                   (default "
      << zemble::default_max_qubits << ", "
      << zemble::state_memory_text(zemble::default_max_qubits)
      << " of memory)\n"
         "  --verbose        say on standard error which method runs\n"
         "  --help           show this text\n"
         "\n"
         "The basis and stabilizer methods give exact probabilities (1, or a\n"
         "multiple of 2^-k, written as its exact decimal); a stabilizer table of\n"
         "more than 2^20 outcomes is refused: sample it with --shots.\n"
         "Exit status: 0 on success, 1 on an error, 2 on a usage error.\n";
}

int usage_error(const std::string& what) {
  return zemble::tool::usage_error(program, usage_line, what);
}

int fail(std::string_view message) { return zemble::tool::fail(program, message); }

std::optional<std::uint64_t> parse_count(std::string_view text) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return n;
}

// The probability rounded to 12 significant digits, in the shortest form
// that reads back to the rounded value; an exact one (a multiple of 2^-k
// for k up to 20, whose decimal has at most 15 digits) as it is.
std::string_view probability_text(double p, bool exact, char (&buf)[64]) {
  double rounded = p;
  if (!exact) {
    const auto r =
        std::to_chars(buf, buf + sizeof buf, p, std::chars_format::scientific, 11);
    std::from_chars(buf, r.ptr, rounded);
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, rounded);
  return {buf, static_cast<std::size_t>(r.ptr - buf)};
}

std::string probability_text(double p, bool exact) {
  char buf[64];
  return std::string(probability_text(p, exact, buf));
}

// Writes one line per row to standard output, through one buffer.
template <class Value, class Text>
void write_rows(const zemble::OutcomeRows<Value>& rows,
                const zemble::OutcomeLayout& layout, Text value_text) {
  zemble::OutputSink sink(&std::cout, "standard output");
  std::string line = layout.text;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::optional<std::string_view> value = value_text(rows.values[r]);
    if (!value) continue;
    layout.write(rows, r, line);
    std::string& out = sink.buffer();
    out += line;
    out += ' ';
    out += *value;
    out += '\n';
    sink.flush();
  }
  sink.flush(true);
}

int run(int argc, char** argv) {
  std::optional<std::uint64_t> shots;
  std::uint64_t seed = 0;
  std::optional<std::string> file;
  std::string from = "auto";
  zemble::Simulator method = zemble::Simulator::Auto;
  int max_qubits = zemble::default_max_qubits;
  bool verbose = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::optional<std::string> v;
    bool missing = false;
    // Whether arg is the option `name` with a value ("--name V" or
    // "--name=V"); the value goes to `v`.
    auto valued = [&](std::string_view name) {
      v = zemble::tool::option_value(name, argc, argv, i, missing);
      return v.has_value();
    };
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      if (file) return usage_error("more than one FILE given");
      file = arg;
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help" || arg == "-h") {
      print_help();
      return std::cout.flush() ? 0 : fail("cannot write standard output");
    } else if (valued("--shots")) {
      if (missing) return usage_error("--shots needs a number");
      shots = parse_count(*v);
      if (!shots || *shots == 0)
        return usage_error("--shots needs a number of shots (1 or more), not \"" + *v +
                           "\"");
    } else if (valued("--seed")) {
      if (missing) return usage_error("--seed needs a number");
      const auto s = parse_count(*v);
      if (!s)
        return usage_error("--seed needs a number (0 to 2^64-1), not \"" + *v + "\"");
      seed = *s;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (valued("--method")) {
      if (missing)
        return usage_error("--method needs auto, basis, stabilizer or statevector");
      const auto m = zemble::simulator_of_name(*v);
      if (!m)
        return usage_error("unknown method \"" + *v +
                           "\" (auto, basis, stabilizer or statevector)");
      method = *m;
    } else if (valued("--max-qubits")) {
      if (missing) return usage_error("--max-qubits needs a number");
      const auto n = parse_count(*v);
      if (!n || *n == 0 || *n > 62)
        return usage_error("--max-qubits needs a number of qubits (1 to 62), not \"" +
                           *v + "\"");
      max_qubits = static_cast<int>(*n);
    } else if (valued("--from")) {
      if (missing) return usage_error("--from needs ascii, qasm or qasm3");
      from = *v;
      if (!zemble::tool::known_language(from))
        return usage_error("unknown input language \"" + from +
                           "\" (ascii, qasm or qasm3)");
    } else {
      return usage_error("unknown option " + arg);
    }
  }

  const std::string path = file.value_or("-");
  zemble::tool::Input input = zemble::tool::read_all(path);
  if (!input.error.empty()) return fail(input.error);
  const std::string name = zemble::tool::input_name(path);

  zemble::BCircuit circuit;
  try {
    if (zemble::tool::reads_as_qasm3(from, input.text)) {
      circuit = zemble::read_qasm3(input.text, name);
    } else if (zemble::tool::reads_as_qasm(from, input.text)) {
      circuit = zemble::read_qasm(
          input.text, name, zemble::qasm_file_includes(),
          zemble::tool::version_line("zemble-sim", from, name, input.text));
    } else {
      circuit = zemble::read_ascii_document(input.text, zemble::errmsg_prefix(name + ":"))
                    .circuit;
    }
  } catch (const zemble::Error& e) {
    return fail(e.what());
  }
  std::string().swap(input.text);

  const std::int64_t needed = zemble::peak_qubits(circuit);
  const zemble::OutcomeLayout layout =
      zemble::outcome_layout(zemble::outcome_groups(circuit));
  zemble::SimulationOptions options;
  options.seed = seed;
  options.max_qubits = max_qubits;
  options.simulator = method;
  const zemble::Simulation sim = zemble::simulate_bcircuit(std::move(circuit));
  options.simulator = zemble::chosen_simulator(sim, options);
  if (verbose)
    std::cerr << program << ": the " << zemble::simulator_name(options.simulator)
              << " method runs\n";
  // The state vector is refused before any state is allocated.
  if (options.simulator == zemble::Simulator::StateVector)
    zemble::check_state_vector_size(needed, max_qubits);
  const bool exact = options.simulator != zemble::Simulator::StateVector;
  try {
    if (shots) {
      const zemble::OutcomeCounts c =
          zemble::sample_table(sim, *shots, layout.wires, options);
      char buf[24];
      write_rows(c, layout, [&buf](std::uint64_t n) {
        const auto r = std::to_chars(buf, buf + sizeof buf, n);
        return std::optional<std::string_view>(
            std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
      });
    } else {
      const zemble::OutcomeTable p =
          zemble::probability_table(sim, layout.wires, options);
      double total = 0;
      for (double q : p.values) total += q;
      // Unitary gates keep the total at 1; a state whose numbers overflowed
      // (a phase of 1e308 turns), does not: no table is better than a wrong one.
      if (!(std::abs(total - 1) <= 1e-6))
        return fail(
            "the simulated state is not normalised (its probabilities add up to " +
            (std::isfinite(total) ? probability_text(total, false) : "no number") +
            "), so no outcome is printed");
      // Rows of equal probability (a uniform table) share one text.
      char buf[64];
      double last = -1;
      std::string_view text;
      write_rows(p, layout, [&](double q) -> std::optional<std::string_view> {
        if (q < 1e-12) return std::nullopt;
        if (q != last) text = probability_text(q, exact, buf);
        last = q;
        return text;
      });
    }
  } catch (const zemble::Error& e) {
    if (std::string_view(e.what()).starts_with("standard output:"))
      return fail("cannot write standard output");
    throw;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return zemble::tool::run_main(program, run, argc, argv);
}
