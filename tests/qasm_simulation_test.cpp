// OpenQASM programs read by the library's reader and simulated by its simulators give the state
// that a plain dense reference simulation in this file gives: each statement's standard matrix,
// built from Pauli matrices and products, applied to the whole state vector.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gate_reference.hpp"
#include "output_state.hpp"
#include "zemble/qasm/reader.hpp"
#include "zemble/simulation/basis_state.hpp"
#include "zemble/simulation/state_vector.hpp"
#include "zemble/simulation/state_vector_transformer.hpp"

using namespace zemble;
using namespace zemble::testing;
using namespace zemble::testing::ref;

namespace {

// ---------------------------------------------------------------------------
// The reference: the tiny programs of this file, one statement a line.

// A parameter: numbers and pi joined by unary minus, * and /, left to right.
double parameter(const std::string& text) {
  double value = 1;
  char op = '*';
  bool negative = false;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '-') {
      negative = !negative;
      ++i;
      continue;
    }
    double x = 0;
    if (text.compare(i, 2, "pi") == 0) {
      x = pi;
      i += 2;
    } else {
      std::size_t used = 0;
      x = std::stod(text.substr(i), &used);
      i += used;
    }
    value = op == '*' ? value * x : value / x;
    if (i < text.size()) op = text[i++];
  }
  return negative ? -value : value;
}

Dense adjoint_of(Dense m) {
  Dense a = m;
  for (int r = 0; r < m.dim(); ++r)
    for (int c = 0; c < m.dim(); ++c) a.at(r, c) = std::conj(m.at(c, r));
  return a;
}

Dense controlled_n(Dense u, int n) {
  for (int k = 0; k < n; ++k) u = controlled(u);
  return u;
}

// The standard matrix of an OpenQASM gate on all its arguments, controls first.
Dense standard(const std::string& name, const std::vector<double>& p) {
  const Dense sx = std::polar(1.0, pi / 4) * rot(X(), pi / 2);
  const Dense swap = cx(2, 0, 1) * cx(2, 1, 0) * cx(2, 0, 1);
  const std::map<std::string, std::function<Dense()>> gates = {
      {"x", [] { return X(); }},
      {"y", [] { return Y(); }},
      {"z", [] { return Z(); }},
      {"h", [] { return H(); }},
      {"s", [] { return P(pi / 2); }},
      {"sdg", [] { return P(-pi / 2); }},
      {"t", [] { return P(pi / 4); }},
      {"tdg", [] { return P(-pi / 4); }},
      {"sx", [&] { return sx; }},
      {"sxdg", [&] { return adjoint_of(sx); }},
      {"id", [] { return I(); }},
      {"u0", [] { return I(); }},
      {"U", [&] { return U(p[0], p[1], p[2]); }},
      {"u3", [&] { return U(p[0], p[1], p[2]); }},
      {"u", [&] { return U(p[0], p[1], p[2]); }},
      {"u2", [&] { return U(pi / 2, p[0], p[1]); }},
      {"u1", [&] { return P(p[0]); }},
      {"p", [&] { return P(p[0]); }},
      {"rx", [&] { return rot(X(), p[0]); }},
      {"ry", [&] { return rot(Y(), p[0]); }},
      {"rz", [&] { return rot(Z(), p[0]); }},
      {"CX", [] { return controlled(X()); }},
      {"cx", [] { return controlled(X()); }},
      {"cy", [] { return controlled(Y()); }},
      {"cz", [] { return controlled(Z()); }},
      {"ch", [] { return controlled(H()); }},
      {"csx", [&] { return controlled(sx); }},
      {"cp", [&] { return controlled(P(p[0])); }},
      {"cu1", [&] { return controlled(P(p[0])); }},
      {"crx", [&] { return controlled(rot(X(), p[0])); }},
      {"cry", [&] { return controlled(rot(Y(), p[0])); }},
      {"crz", [&] { return controlled(rot(Z(), p[0])); }},
      {"cu3", [&] { return controlled(U(p[0], p[1], p[2])); }},
      {"cu", [&] { return controlled(std::polar(1.0, p[3]) * U(p[0], p[1], p[2])); }},
      {"swap", [&] { return swap; }},
      {"cswap", [&] { return controlled(swap); }},
      {"ccx", [] { return controlled_n(X(), 2); }},
      {"c3x", [] { return controlled_n(X(), 3); }},
      {"c4x", [] { return controlled_n(X(), 4); }},
      {"c3sqrtx", [&] { return controlled_n(sx, 3); }},
      {"rxx", [&] { return rot(kron(X(), X()), p[0]); }},
      {"rzz", [&] { return rot(kron(Z(), Z()), p[0]); }},
      {"rccx", [] { return rccx_body(); }},
      {"rc3x", [] { return rc3x_body(); }},
  };
  auto it = gates.find(name);
  if (it == gates.end()) ADD_FAILURE() << "no reference for " << name;
  return it == gates.end() ? identity_of(1) : it->second();
}

// The state of the program from |0...0>, and its number of qubits.
std::vector<C> reference_state(const std::string& program, int& qubits) {
  std::istringstream lines(program);
  std::string line;
  std::vector<C> state;
  qubits = 0;
  while (std::getline(lines, line)) {
    if (line.empty() || line.starts_with("OPENQASM") || line.starts_with("include")) continue;
    if (line.starts_with("qreg q[")) {
      qubits = std::stoi(line.substr(7));
      state.assign(std::size_t(1) << qubits, 0);
      state[0] = 1;
      continue;
    }
    // name(p1,...) q[a],q[b];
    std::size_t i = 0;
    while (std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
    const std::string name = line.substr(0, i);
    std::vector<double> params;
    if (line[i] == '(') {
      const std::size_t close = line.find(')', i);
      std::istringstream items(line.substr(i + 1, close - i - 1));
      for (std::string item; std::getline(items, item, ',');) params.push_back(parameter(item));
      i = close + 1;
    }
    std::vector<int> args;
    for (std::size_t at = line.find("q[", i); at != std::string::npos; at = line.find("q[", at + 1))
      args.push_back(std::stoi(line.substr(at + 2)));
    const Dense m = standard(name, params);
    EXPECT_EQ(m.qubits, static_cast<int>(args.size())) << line;
    // The matrix on the arguments: embed it with the arguments in order.
    Dense full = identity_of(qubits);
    switch (args.size()) {
      case 1: full = on(qubits, m, {args[0]}); break;
      case 2: full = on(qubits, m, {args[0], args[1]}); break;
      case 3: full = on(qubits, m, {args[0], args[1], args[2]}); break;
      case 4: full = on(qubits, m, {args[0], args[1], args[2], args[3]}); break;
      case 5: full = on(qubits, m, {args[0], args[1], args[2], args[3], args[4]}); break;
      default: ADD_FAILURE() << line;
    }
    std::vector<C> next(state.size());
    for (int r = 0; r < full.dim(); ++r)
      for (int c = 0; c < full.dim(); ++c) next[std::size_t(r)] += full.at(r, c) * state[std::size_t(c)];
    state = std::move(next);
  }
  return state;
}

// ---------------------------------------------------------------------------
// The library: read, then simulate from |0...0>; the amplitudes with q[0] as the most
// significant bit.

std::vector<C> library_state(const std::string& program, int qubits) {
  std::vector<C> state = zemble::testing::output_state(read_qasm(program));
  EXPECT_EQ(state.size(), std::size_t{1} << qubits);
  return state;
}

const std::string header = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";

// Each program first spreads its qubits over all basis states, so that phases and controls show.
const std::vector<std::string> corpus = {
    // One-qubit gates, the built-in U among the library's.
    "qreg q[2];\n"
    "h q[0];\nU(0.7,-0.4,1.9) q[1];\nu3(1.1,0.2,-2.3) q[0];\nu2(0.5,-1.5) q[1];\n"
    "u1(0.8) q[0];\nu(0.3,2.2,-0.9) q[1];\np(-1.3) q[0];\nid q[1];\nsx q[0];\nsxdg q[1];\n"
    "s q[0];\nsdg q[1];\nt q[0];\ntdg q[1];\nrx(0.4) q[0];\nry(-0.6) q[1];\nrz(2.1) q[0];\n"
    "u0(1.0) q[1];\nx q[0];\ny q[1];\nz q[0];\n",
    // Two-qubit gates, controls on either side.
    "qreg q[3];\n"
    "u3(1.0,0.3,-0.2) q[0];\nu3(2.0,-0.7,0.4) q[1];\nh q[2];\n"
    "rzz(0.9) q[0],q[1];\nrxx(-1.4) q[2],q[0];\ncu3(0.6,-1.1,2.4) q[1],q[2];\n"
    "cu1(0.5) q[2],q[0];\ncp(-0.8) q[0],q[1];\ncrx(1.2) q[1],q[0];\ncry(-0.3) q[2],q[1];\n"
    "crz(2.6) q[0],q[2];\nch q[1],q[0];\ncsx q[2],q[1];\nCX q[0],q[2];\ncy q[1],q[2];\n"
    "cz q[2],q[0];\ncu(0.4,1.3,-0.6,0.7) q[0],q[1];\nswap q[1],q[2];\n",
    // Gates on three to five qubits.
    "qreg q[5];\n"
    "ry(1.0) q[0];\nry(2.0) q[1];\nu2(0.3,0.1) q[2];\nry(-1.2) q[3];\nh q[4];\n"
    "rccx q[0],q[1],q[2];\nrc3x q[4],q[2],q[1],q[3];\nccx q[3],q[4],q[0];\n"
    "c3x q[0],q[1],q[2],q[3];\nc4x q[4],q[3],q[2],q[1],q[0];\ncswap q[2],q[0],q[4];\n"
    "c3sqrtx q[1],q[3],q[4],q[2];\nrccx q[4],q[3],q[0];\n",
    // Parameters as expressions of pi.
    "qreg q[2];\n"
    "u3(pi/2,-pi/4,pi*3/4) q[0];\ncu3(pi/3,pi/5,-pi/7) q[0],q[1];\nu2(-pi,pi/2) q[1];\n"
    "rzz(pi/8) q[0],q[1];\n",
};

TEST(QasmSimulation, CorpusMatchesTheReference) {
  for (const std::string& body : corpus) {
    const std::string program = header + body;
    int qubits = 0;
    const std::vector<C> expected = reference_state(program, qubits);
    const std::vector<C> got = library_state(program, qubits);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(std::abs(got[k] - expected[k]), 0, 1e-10) << body << "amplitude " << k;
  }
}

// The gates with a basis action run in the basis-state simulator: every basis input ends in the
// basis state the reference maps it to.
TEST(QasmSimulation, BasisGatesRunInTheBasisSimulator) {
  const std::string body =
      "qreg q[5];\n"
      "rccx q[0],q[1],q[2];\nrc3x q[1],q[2],q[3],q[4];\nc3x q[4],q[0],q[1],q[2];\n"
      "c4x q[1],q[2],q[3],q[4],q[0];\ncswap q[3],q[4],q[0];\nccx q[0],q[2],q[4];\n"
      "id q[1];\nu0(0.5) q[2];\nrzz(0.3) q[3],q[4];\nu1(0.2) q[0];\ncu1(0.2) q[0],q[3];\n"
      "swap q[0],q[4];\nCX q[2],q[3];\ns q[1];\n";
  const std::string program = header + body;
  const BCircuit bc = read_qasm(program);
  int qubits = 0;
  reference_state(program, qubits);
  for (int in = 0; in < (1 << qubits); ++in) {
    // The reference on the basis input.
    std::string prepared = header + "qreg q[5];\n";
    for (int k = 0; k < qubits; ++k)
      if (in >> (qubits - 1 - k) & 1) prepared += "x q[" + std::to_string(k) + "];\n";
    int n = 0;
    const std::vector<C> out = reference_state(prepared + body.substr(body.find('\n') + 1), n);
    std::size_t image = 0;
    while (image < out.size() && std::abs(out[image]) < 0.5) ++image;
    ASSERT_LT(image, out.size());
    std::vector<bool> inputs;
    for (int k = 0; k < qubits; ++k) inputs.push_back(in >> (qubits - 1 - k) & 1);
    const std::vector<bool> got = simulate_basis_bcircuit(bc, inputs);
    int value = 0;
    for (bool bit : got) value = value << 1 | bit;
    EXPECT_EQ(value, static_cast<int>(image)) << "input " << in;
  }
}

}  // namespace
