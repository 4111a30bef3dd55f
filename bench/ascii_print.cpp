// Speed of the ASCII printer on a big circuit: a random circuit of 10^6 gates
// of every kind on 64 wires, printed to a stream that discards what it gets.
// Beside it, the time to write the same bytes from memory in one go to the
// same stream: the limit a printer could reach; and the time to merely visit
// the gates' fields.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <sstream>

#include "zemble/printing/ascii.hpp"
#include "zemble/services.hpp"

using namespace zemble;

namespace {

constexpr int gate_total = 1'000'000;
constexpr Wire wire_total = 64;

// A stream buffer that copies what it is given into a 64 KiB buffer and
// throws the buffer away when it is full, so that every byte is touched once
// as a file stream would touch it, without a system call.
class DiscardBuf : public std::streambuf {
 public:
  DiscardBuf() : buffer_(1 << 16) { reset(); }
  std::size_t received = 0;

 protected:
  int_type overflow(int_type c) override {
    received += static_cast<std::size_t>(pptr() - pbase());
    reset();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n) {
      if (pptr() == epptr()) overflow(traits_type::eof());
      const auto k = std::min<std::streamsize>(n - done, epptr() - pptr());
      std::memcpy(pptr(), s + done, static_cast<std::size_t>(k));
      pbump(static_cast<int>(k));
      done += k;
    }
    return n;
  }
  int sync() override {
    received += static_cast<std::size_t>(pptr() - pbase());
    reset();
    return 0;
  }

 private:
  void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  std::vector<char> buffer_;
};

// Random gates of all nineteen kinds with up to three controls each.
BCircuit random_circuit() {
  std::mt19937_64 rng(20261213);
  auto wire = [&] { return static_cast<Wire>(rng() % wire_total); };
  auto coin = [&] { return (rng() & 1) != 0; };
  auto wires = [&](std::size_t most) {
    std::vector<Wire> ws(rng() % (most + 1));
    for (Wire& w : ws) w = wire();
    return ws;
  };
  auto controls = [&] {
    Controls cs(rng() % 4);
    for (Signed& c : cs) c = {wire(), coin()};
    return cs;
  };
  std::uniform_real_distribution<double> angle(-10.0, 10.0);
  const char* names[] = {"H", "not", "X", "S", "T", "swap", "W", "V\xCE\xBB"};
  const BoxId boxes[] = {{"adder", "([Q],[Q])"}, {"oracle", "(Q,C)"}, {"f", "Q"}};

  BCircuit bc;
  for (Wire w = 0; w < wire_total; ++w) bc.circuit.inputs[w] = Wiretype::Qbit;
  bc.circuit.outputs = bc.circuit.inputs;
  bc.circuit.wire_count = wire_total;
  for (const BoxId& id : boxes) {
    TypedSubroutine def;
    def.body = ocircuit_of_circuit(Circuit{{{0, Wiretype::Qbit}},
                                           {QGate{"H", false, {0}, {}, {}, false}},
                                           {{0, Wiretype::Qbit}},
                                           1});
    bc.subroutines[id] = def;
  }
  auto& gates = bc.circuit.gates;
  gates.reserve(gate_total);
  for (int i = 0; i < gate_total; ++i) {
    const std::string name = names[rng() % std::size(names)];
    switch (rng() % std::variant_size_v<Gate>) {
      case 0:
        gates.push_back(QGate{name, coin(), wires(2), wires(1), controls(), coin()});
        break;
      case 1:
        gates.push_back(
            QRot{"R" + name, coin(), angle(rng), wires(2), wires(1), controls(), coin()});
        break;
      case 2:
        gates.push_back(GPhase{angle(rng), wires(2), controls(), coin()});
        break;
      case 3:
        gates.push_back(CNot{wire(), controls(), coin()});
        break;
      case 4:
        gates.push_back(CGate{"and", wire(), wires(3), coin()});
        break;
      case 5:
        gates.push_back(CGateInv{"and", wire(), wires(3), coin()});
        break;
      case 6:
        gates.push_back(CSwap{wire(), wire(), controls(), coin()});
        break;
      case 7:
        gates.push_back(QPrep{wire(), coin()});
        break;
      case 8:
        gates.push_back(QUnprep{wire(), coin()});
        break;
      case 9:
        gates.push_back(QInit{coin(), wire(), coin()});
        break;
      case 10:
        gates.push_back(CInit{coin(), wire(), coin()});
        break;
      case 11:
        gates.push_back(QTerm{coin(), wire(), coin()});
        break;
      case 12:
        gates.push_back(CTerm{coin(), wire(), coin()});
        break;
      case 13:
        gates.push_back(QMeas{wire()});
        break;
      case 14:
        gates.push_back(QDiscard{wire()});
        break;
      case 15:
        gates.push_back(CDiscard{wire()});
        break;
      case 16:
        gates.push_back(DTerm{coin(), wire()});
        break;
      case 17: {
        Subroutine s;
        s.subroutine = boxes[rng() % std::size(boxes)];
        s.inverse = coin();
        s.input_wires = wires(3);
        for (Wire w : s.input_wires) s.input_arity[w] = Wiretype::Qbit;
        s.output_wires = wires(3);
        for (Wire w : s.output_wires) s.output_arity[w] = Wiretype::Qbit;
        s.controls = controls();
        s.repetitions.count = static_cast<long>(rng() % 3);
        gates.push_back(std::move(s));
        break;
      }
      default:
        gates.push_back(Comment{"step " + name, coin(), {{wire(), "x"}, {wire(), "y"}}});
        break;
    }
  }
  return bc;
}

const BCircuit& circuit() {
  static const BCircuit bc = random_circuit();
  return bc;
}

void report(benchmark::State& state, std::size_t bytes) {
  state.counters["gates/s"] = benchmark::Counter(
      static_cast<double>(gate_total) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The static printer, writing as it renders.
void BM_PrintAscii(benchmark::State& state) {
  const BCircuit& bc = circuit();
  DiscardBuf buf;
  std::ostream out(&buf);
  for (auto _ : state) write_ascii_bcircuit(out, bc);
  report(state, buf.received / static_cast<std::size_t>(state.iterations()));
}

// The dynamic printer that the ASCII format goes through, on the replay of
// the same circuit.
void BM_PrintDynamicAscii(benchmark::State& state) {
  const DBCircuit<Unit> dbc = dbcircuit_of_bcircuit(circuit());
  DiscardBuf buf;
  std::ostream out(&buf);
  std::istringstream in;
  for (auto _ : state) print_dbcircuit_ascii(errmsg_identity(), dbc, out, in);
  report(state, buf.received / static_cast<std::size_t>(state.iterations()));
}

// The same bytes, already in memory, written in one go: the limit.
void BM_WriteSameBytesInOneGo(benchmark::State& state) {
  const std::string text = ascii_of_bcircuit(circuit());
  DiscardBuf buf;
  std::ostream out(&buf);
  for (auto _ : state) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
  }
  report(state, text.size());
}

// Reading every gate's fields without writing anything: the cost of walking
// the records alone, which no printer can go below.
void BM_VisitGatesOnly(benchmark::State& state) {
  const BCircuit& bc = circuit();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const Gate& g : bc.circuit.gates)
      std::visit(
          [&](const auto& x) {
            if constexpr (requires { x.controls; })
              for (const Signed& c : x.controls) sum += c.value;
            if constexpr (requires { x.targets; })
              for (Wire w : x.targets) sum += w;
            if constexpr (requires { x.name; })
              sum += static_cast<std::int64_t>(x.name.size());
          },
          g);
    benchmark::DoNotOptimize(sum);
  }
  report(state, 0);
}

}  // namespace

BENCHMARK(BM_PrintAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintDynamicAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSameBytesInOneGo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VisitGatesOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
