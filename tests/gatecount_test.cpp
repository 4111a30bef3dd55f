/*
 * Tests gate counting from the shape of one gate up to the printed report. Gates become keys,
 * either plain (`Gatetype`) or annotated (`AnnGatetype`) with an inverse name, a no-control flag
 * and controllability. The tests cover reversing keys and adding controls, flat counts of one
 * circuit, what one subroutine call adds, and counts aggregated through a namespace of
 * subroutines. They also cover exact big-integer totals, cycle errors, peak wire counts, and
 * report text from static circuits and from streamed ones. Small helpers build circuits whose
 * inputs and outputs are qubit wires 0..n-1 and subroutine definitions around them. Expected
 * results are literal values, error texts or golden files.
 */
#include "zemble/printing/gatecount.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <streambuf>

#include "test_support.hpp"
#include "zemble/printing/formats.hpp"
#include "zemble/core/services.hpp"
#include "zemble/core/text.hpp"

using namespace zemble;

// Gates are written with designated initializers that name only the fields a
// case is about; the others keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Short names for the three controllability flags, used in keys, definitions and calls below.
constexpr auto NoCtl = ControllableFlag::NoCtl;
constexpr auto AllCtl = ControllableFlag::AllCtl;
constexpr auto OnlyClassicalCtl = ControllableFlag::OnlyClassicalCtl;

using zemble::testing::error_message;
using zemble::testing::golden;
using zemble::testing::neg;
using zemble::testing::pos;

// Maps wires 0..n-1 to qubits, so qubits(2) holds wires 0 and 1; an n of zero or less gives an
// empty arity.
Arity qubits(std::int64_t n) {
  Arity a;
  for (Wire w = 0; w < n; ++w) a[w] = Wiretype::Qbit;
  return a;
}

// An uncontrolled, non-inverted H on one wire; its flat key text is "H, arity 1".
Gate h(Wire w) { return QGate{.name = "H", .targets = {w}}; }

// A call of `id` on the given wires.
SubroutineCall call(BoxId id, std::vector<Wire> in, std::vector<Wire> out,
                    mpz_class reps = 1) {
  // Every input and output wire is typed as a qubit. The repetition count is stored as given,
  // including zero, which later tests rely on to show a call that still contributes its keys with
  // count 0.
  SubroutineCall s;
  s.subroutine = std::move(id);
  s.input_wires = in;
  for (Wire w : in) s.input_arity[w] = Wiretype::Qbit;
  s.output_wires = out;
  for (Wire w : out) s.output_arity[w] = Wiretype::Qbit;
  s.repetitions.count = std::move(reps);
  return s;
}

Circuit circuit(std::int64_t inputs, std::vector<Gate> gates, std::int64_t outputs,
                std::int64_t wire_count) {
  // The fourth argument goes into the circuit as it stands; the peak-wire tests show it is not
  // what aggregate_maxwires_of_bcircuit reports.
  return Circuit{qubits(inputs), std::move(gates), qubits(outputs), wire_count};
}

// Converts the body with ocircuit_of_circuit and marks the definition fully controllable unless a
// flag is given.
TypedSubroutine def(Circuit body, ControllableFlag f = AllCtl) {
  TypedSubroutine d;
  d.body = ocircuit_of_circuit(std::move(body));
  d.controllable = f;
  return d;
}

// Two boxes that share the shape "s" and differ only in name; error and report texts print them as
// "f, shape s" and "g, shape s".
const BoxId F{"f", "s"};
const BoxId G{"g", "s"};

// A bare annotated gate key.
AnnGatetype key(std::string name, std::optional<std::string> inverse,
                ControlCounts c = nocontrols, bool ncf = false,
                ControllableFlag k = AllCtl) {
  // Argument order follows the key's fields: name, inverse name (nullopt when the gate has none),
  // control counts, no-control flag, controllability. By default there are no controls, the flag
  // is off and the key is AllCtl.
  return AnnGatetypeGate{std::move(name), std::move(inverse), c, ncf, k};
}

AnnGatetype subkey(BoxId id, bool inverted = false, ControlCounts c = nocontrols,
                   bool ncf = false, ControllableFlag k = AllCtl) {
  // Same as `key` for a subroutine key, with an inverted flag in place of the two names.
  return AnnGatetypeSubroutine{std::move(id), inverted, c, ncf, k};
}

// Decorates a message so that a test sees where the decorator was applied.
std::string angle(std::string s) { return "<" + s + ">"; }

// ---------------------------------------------------------------------------
// Keys.

TEST(Gatetype, KeyOfEveryGateKind) {
  // Each row pairs a gate with the text of its annotated key. The rows show how each field is
  // filled. Controls are counted as (positive, negative), so T with pos, neg, pos gives (2,1).
  // Generalized controls add to the arity, so X on one target with one generalized control is
  // "arity 2". Preparation, initialisation, termination, measurement, discard and comment keys are
  // NoCtl. Measurements and discards have no inverse name, and DTerm keys exactly like CDiscard. A
  // call's key takes its own controllable flag and leaves out its repetitions.
  const struct {
    Gate gate;
    const char* text;
  } cases[] = {
      {QGate{.name = "H", .inverse = true, .targets = {0}},
       R"k(AnnGatetype "H, arity 1" (Just "H, arity 1") (0,0) False AllCtl)k"},
      {QGate{.name = "X", .inverse = true, .targets = {0}, .generalized_controls = {1}},
       R"k(AnnGatetype "X*, arity 2" (Just "X, arity 2") (0,0) False AllCtl)k"},
      {QGate{.name = "T", .targets = {0}, .controls = {pos(1), neg(2), pos(3)}},
       R"k(AnnGatetype "T, arity 1" (Just "T*, arity 1") (2,1) False AllCtl)k"},
      {QGate{.name = "swap", .inverse = true, .targets = {0, 1}, .no_control = true},
       R"k(AnnGatetype "swap, arity 2" (Just "swap, arity 2") (0,0) True AllCtl)k"},
      {QGate{.name = "W", .inverse = true, .targets = {0}},
       R"k(AnnGatetype "W*, arity 1" (Just "W, arity 1") (0,0) False AllCtl)k"},
      {QRot{.name = "R", .parameter = 0.25, .targets = {0}},
       R"k(AnnGatetype "Rot(R,0.25), arity 1" (Just "Rot(R*,0.25), arity 1") (0,0) False AllCtl)k"},
      {QRot{.name = "R",
            .inverse = true,
            .parameter = 1e-10,
            .targets = {0},
            .generalized_controls = {1}},
       R"k(AnnGatetype "Rot(R*,0.0000000001), arity 2" (Just "Rot(R,0.0000000001), arity 2") (0,0) False AllCtl)k"},
      {GPhase{.t = 2.0, .anchors = {0}, .controls = {neg(1)}},
       R"k(AnnGatetype "exp^(2.0 i pi)" (Just "exp^(-2.0 i pi)") (0,1) False AllCtl)k"},
      {GPhase{.t = 0.0},
       R"k(AnnGatetype "exp^(0.0 i pi)" (Just "exp^(-0.0 i pi)") (0,0) False AllCtl)k"},
      {CNot{.target = 0, .controls = {neg(1)}, .no_control = true},
       R"k(AnnGatetype "CNot" (Just "CNot") (0,1) True AllCtl)k"},
      {CGate{.name = "f", .output = 2, .inputs = {0, 1}},
       R"k(AnnGatetype "f*, arity 2" (Just "f, arity 2") (0,0) False AllCtl)k"},
      {CGateInv{.name = "f", .output = 2, .inputs = {0, 1}},
       R"k(AnnGatetype "f, arity 2" (Just "f*, arity 2") (0,0) False AllCtl)k"},
      {CSwap{.first = 0, .second = 1, .controls = {pos(2)}},
       R"k(AnnGatetype "CSwap" (Just "CSwap") (1,0) False AllCtl)k"},
      {QPrep{.wire = 0, .no_control = true},
       R"k(AnnGatetype "Prep" (Just "Unprep") (0,0) True NoCtl)k"},
      {QUnprep{.wire = 0}, R"k(AnnGatetype "Unprep" (Just "Prep") (0,0) False NoCtl)k"},
      {QInit{.value = true}, R"k(AnnGatetype "Init1" (Just "Term1") (0,0) False NoCtl)k"},
      {CInit{.value = false},
       R"k(AnnGatetype "CInit0" (Just "CTerm0") (0,0) False NoCtl)k"},
      {QTerm{.value = false},
       R"k(AnnGatetype "Term0" (Just "Init0") (0,0) False NoCtl)k"},
      {CTerm{.value = true},
       R"k(AnnGatetype "CTerm1" (Just "CInit1") (0,0) False NoCtl)k"},
      {QMeas{}, R"k(AnnGatetype "Meas" Nothing (0,0) False NoCtl)k"},
      {QDiscard{}, R"k(AnnGatetype "Discard" Nothing (0,0) False NoCtl)k"},
      {CDiscard{}, R"k(AnnGatetype "CDiscard" Nothing (0,0) False NoCtl)k"},
      {DTerm{.value = true}, R"k(AnnGatetype "CDiscard" Nothing (0,0) False NoCtl)k"},
      {Comment{.text = "c", .inverse = true},
       R"k(AnnGatetype "Comment" (Just "Comment") (0,0) True NoCtl)k"},
      {SubroutineCall{.subroutine = F,
                      .inverse = true,
                      .controls = {pos(0), neg(1)},
                      .controllable = OnlyClassicalCtl,
                      .repetitions = {7}},
       R"k(AnnGatetypeSubroutine (f, shape s) True (1,1) False OnlyClassicalCtl)k"},
  };
  // Position 0 asks for the record without enclosing parentheses; a failure names the kind of
  // gate.
  for (const auto& c : cases)
    EXPECT_EQ(record_text(gatetype(c.gate), 0), c.text) << gate_kind_name(c.gate);
}

// Expected texts show the control rule: nothing when both counts are zero, "controls P" when only
// positive controls are present, and "controls P+N" once any negative control is present. Names
// are printed between quotes as they stand, and an inverted subroutine is marked with "*".
TEST(Gatetype, ReportText) {
  const struct {
    Gatetype key;
    const char* text;
  } cases[] = {
      {GatetypeGate{"T, arity 1", {2, 0}}, "\"T, arity 1\", controls 2"},
      {GatetypeGate{"CNot", {0, 0}}, "\"CNot\""},
      {GatetypeGate{"CNot", {0, 2}}, "\"CNot\" controls 0+2"},
      {GatetypeGate{"a\"b", {3, 1}}, "\"a\"b\" controls 3+1"},
      {GatetypeSubroutine{F, true, {1, 1}}, "Subroutine* controls 1+1: f, shape s"},
      {GatetypeSubroutine{F, false, {0, 0}}, "Subroutine: f, shape s"},
      {GatetypeSubroutine{{"g", "(Qubit,[Bit])"}, false, {4, 0}},
       "Subroutine, controls 4: g, shape (Qubit,[Bit])"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_of_gatetype(c.key), c.text);
  // with_arity appends ", arity N" to a name; the same suffix appears in the keys of gates built
  // from circuits.
  EXPECT_EQ(with_arity("X", 12), "X, arity 12");
}

// A nonzero position prints the record as an argument, wrapped in parentheses, while position 0
// prints it bare.
TEST(Gatetype, RecordTextAtArgumentPosition) {
  EXPECT_EQ(record_text(Gatetype{GatetypeGate{"H", {1, 0}}}, 11),
            R"k((Gatetype "H" (1,0)))k");
  EXPECT_EQ(record_text(Gatetype{GatetypeSubroutine{F, false, {0, 0}}}, 0),
            "GatetypeSubroutine (f, shape s) False (0,0)");
}

// Plain keys order by name, then positive and then negative control counts, and every gate key
// sorts before every subroutine key. Subroutine keys order by name, then shape, then the inverted
// flag.
TEST(Gatetype, OrderOfKeys) {
  // Each list is in ascending order.
  const std::vector<Gatetype> plain = {
      GatetypeGate{"CNot", {0, 0}},
      GatetypeGate{"CNot", {0, 5}},
      GatetypeGate{"CNot", {1, 0}},
      GatetypeGate{"CNot, arity 1", {0, 0}},         // a proper prefix sorts first
      GatetypeGate{"a", {9, 9}},                     // upper case before lower case
      GatetypeGate{"\xce\xbb", {0, 0}},              // code point 955 after ASCII
      GatetypeSubroutine{{"a", "z"}, true, {9, 9}},  // gates before calls
      GatetypeSubroutine{{"b", "a"}, false, {0, 0}},
      GatetypeSubroutine{{"b", "b"}, false, {0, 0}},
      GatetypeSubroutine{{"b", "b"}, true, {0, 0}},
  };
  // Annotated keys order by name, then inverse name, then controls, then the no-control flag, then
  // controllability. A missing inverse (nullopt) sorts before the empty name. Controls outrank the
  // flag: (0,0) with the flag on still sorts before (1,0) with it off. Among controllability
  // values the order is NoCtl, AllCtl, OnlyClassicalCtl. For subroutine keys the inverted flag
  // outranks the no-control flag.
  const std::vector<AnnGatetype> annotated = {
      key("H", std::nullopt, {5, 5}),
      key("H", "", {0, 0}),
      key("H", "H", {0, 0}, true, NoCtl),
      key("H", "H", {1, 0}, false, OnlyClassicalCtl),
      key("H", "H", {1, 0}, true, NoCtl),
      key("H", "H", {1, 0}, true, AllCtl),
      key("H", "H", {1, 0}, true, OnlyClassicalCtl),
      subkey(F, false, {0, 0}, true, NoCtl),
      subkey(F, true, {0, 0}, false, NoCtl),
  };
  // Checking every pair both ways proves a strict order: each earlier key is less than each later
  // one, no later key is less than an earlier one, and no key is less than itself (the i == j case
  // expects false).
  for (std::size_t i = 0; i < plain.size(); ++i)
    for (std::size_t j = 0; j < plain.size(); ++j)
      EXPECT_EQ(plain[i] < plain[j], i < j) << i << " " << j;
  for (std::size_t i = 0; i < annotated.size(); ++i)
    for (std::size_t j = 0; j < annotated.size(); ++j)
      EXPECT_EQ(annotated[i] < annotated[j], i < j) << i << " " << j;
}

TEST(Gatetype, ReverseAndAddControls) {
  // With `angle` as the error function, the expected texts show that the function wraps only the
  // part before the gate or subroutine name, and the name is appended afterwards.
  const ErrMsgFn e = angle;
  struct Case {
    const char* what;
    std::function<AnnGatetype()> op;
    std::variant<AnnGatetype, std::string> expected;
  };
  const Case cases[] = {
      {"reverse swaps the names",
       [&] {
         return reverse_gatetype(e, key("T", "T*", {1, 0}));
       },
       key("T*", "T", {1, 0})},
      {"reverse of a call flips it", [&] { return reverse_gatetype(e, subkey(F, true)); },
       subkey(F, false)},
      {"no inverse name", [&] { return reverse_gatetype(e, key("Meas", std::nullopt)); },
       std::string("<reverse_gatetype: gate >Meas is not reversible")},
      {"controls add up",
       [&] {
         // Control counts add field by field: (1,2) added to (1,0) gives (2,2).
         return add_controls_gatetype(e, {1, 2}, key("X", "X", {1, 0}));
       },
       key("X", "X", {2, 2})},
      {"classical-only keys take controls",
       [&] {
         return add_controls_gatetype(e, {0, 1},
                                      subkey(F, false, {0, 0}, false, OnlyClassicalCtl));
       },
       subkey(F, false, {0, 1}, false, OnlyClassicalCtl)},
      {"no-control flag wins over NoCtl",
       [&] {
         // With the no-control flag set, added controls are dropped and the key comes back
         // unchanged, so even a NoCtl key does not fail.
         return add_controls_gatetype(e, {3, 0},
                                      key("Init0", "Term0", {0, 0}, true, NoCtl));
       },
       key("Init0", "Term0", {0, 0}, true, NoCtl)},
      {"NoCtl gate",
       [&] {
         return add_controls_gatetype(e, {1, 0},
                                      key("Init0", "Term0", {0, 0}, false, NoCtl));
       },
       std::string("<add_controls_gatetype: gate >Init0 is not controllable.")},
      {"NoCtl fails even for no controls",
       [&] {
         // A NoCtl key without the flag fails even when the added controls are (0,0), so the check
         // does not depend on the number of controls.
         return add_controls_gatetype(e, {0, 0},
                                      key("Meas", std::nullopt, {0, 0}, false, NoCtl));
       },
       std::string("<add_controls_gatetype: gate >Meas is not controllable.")},
      {"NoCtl subroutine",
       [&] {
         return add_controls_gatetype(e, {1, 0}, subkey(F, false, {0, 0}, false, NoCtl));
       },
       std::string(
           "<add_controls_gatetype: subroutine >f, shape s is not controllable.")},
      {"set_ncf",
       [&] {
         // Setting the flag touches nothing else: the inverted flag, the controls and NoCtl stay
         // as they were.
         return set_ncf_gatetype(subkey(F, true, {1, 0}, false, NoCtl));
       },
       subkey(F, true, {1, 0}, true, NoCtl)},
  };
  // Each case expects either an error text or a key, and the variant's alternative decides which
  // comparison runs.
  for (const auto& c : cases) {
    if (const auto* msg = std::get_if<std::string>(&c.expected))
      EXPECT_EQ(error_message(c.op), *msg) << c.what;
    else
      EXPECT_EQ(c.op(), std::get<AnnGatetype>(c.expected)) << c.what;
  }
}

// Each gate's key must differ from its reverse yet come back after two reversals. For the zero
// phase this holds because "exp^(0.0 i pi)" and "exp^(-0.0 i pi)" are different texts.
TEST(Gatetype, ReversingTwiceGivesTheKeyBack) {
  const Gate gates[] = {QGate{.name = "T", .inverse = true, .targets = {0}},
                        QRot{.name = "R", .parameter = -0.5, .targets = {0}},
                        GPhase{.t = 0.0},
                        CGate{.name = "and", .output = 2, .inputs = {0, 1}},
                        QInit{.value = true},
                        CTerm{.value = false},
                        SubroutineCall{.subroutine = F}};
  for (const Gate& g : gates) {
    const AnnGatetype k = gatetype(g);
    EXPECT_NE(reverse_gatetype(errmsg_identity(), k), k) << gate_kind_name(g);
    EXPECT_EQ(reverse_gatetype(errmsg_identity(), reverse_gatetype(errmsg_identity(), k)),
              k)
        << gate_kind_name(g);
  }
}

TEST(Gatecount, LiftedOperationsSumKeysThatFallTogether) {
  // Three H keys that differ only in annotations and one T key with a positive control.
  const AnnGatecount counts = {
      {key("H", "H", {0, 0}, false, AllCtl), 2},
      {key("H", "H", {0, 0}, true, AllCtl), 3},
      {key("H", std::nullopt, {0, 0}, false, NoCtl), 5},
      {key("T", "T*", {1, 0}), 7},
  };
  // Dropping the annotations merges the three H keys into one: 2 + 3 + 5 = 10.
  EXPECT_EQ(unannotate_gatecount(counts),
            (Gatecount{{GatetypeGate{"H", {0, 0}}, 10}, {GatetypeGate{"T", {1, 0}}, 7}}));
  // Setting the flag everywhere makes the first two H keys equal, so their counts merge into 2 + 3
  // = 5. The NoCtl H stays apart because its inverse and controllability still differ.
  EXPECT_EQ(set_ncf_gatecount(counts),
            (AnnGatecount{{key("H", "H", {0, 0}, true, AllCtl), 5},
                          {key("H", std::nullopt, {0, 0}, true, NoCtl), 5},
                          {key("T", "T*", {1, 0}, true), 7}}));
  // Reversal swaps the two T keys, and each count moves with its key.
  EXPECT_EQ(
      reverse_gatecount(errmsg_identity(), {{key("T", "T*"), 1}, {key("T*", "T"), 2}}),
      (AnnGatecount{{key("T*", "T"), 1}, {key("T", "T*"), 2}}));
  // The key with the flag set keeps (0,0) and its count of 4; the other gets the control.
  EXPECT_EQ(
      add_controls_gatecount(errmsg_identity(), {1, 0},
                             {{key("X", "X", {0, 0}, true), 4}, {key("X", "X"), 6}}),
      (AnnGatecount{{key("X", "X", {0, 0}, true), 4}, {key("X", "X", {1, 0}), 6}}));
  // A whole count fails as soon as one key fails; here that is the H without an inverse name, or
  // the NoCtl H when controls are added.
  EXPECT_EQ(error_message([&] { reverse_gatecount(errmsg_identity(), counts); }),
            "reverse_gatetype: gate H is not reversible");
  EXPECT_EQ(error_message([&] {
              add_controls_gatecount(errmsg_identity(), {1, 0}, counts);
            }),
            "add_controls_gatetype: gate H is not controllable.");
}

TEST(Gatecount, CountSumsInListOrder) {
  // Counts are big integers, so 10^20 fits, and repeated strings sum in a map: "b" gets 2 + 3 = 5.
  const std::vector<std::pair<mpz_class, std::string>> items = {
      {2, "b"}, {mpz_class("100000000000000000000"), "a"}, {3, "b"}};
  EXPECT_EQ((count(items)), (std::map<std::string, mpz_class>{
                                {"a", mpz_class("100000000000000000000")}, {"b", 5}}));
}

// ---------------------------------------------------------------------------
// Flat counts.

TEST(Gatecount, FlatCountOfCircuit) {
  // Larger than 64 bits, so the repetition sum below can only be exact in big integers.
  const mpz_class big("123456789012345678901234567890");
  const Circuit c =
      circuit(2,
              {h(0), Comment{.text = "x"}, h(1),
               QGate{.name = "H", .targets = {0}, .controls = {pos(1)}},
               CNot{.target = 0}, QMeas{.wire = 1}, DTerm{.wire = 1}, CDiscard{.wire = 0},
               call(F, {0}, {0}, 3), call(F, {1}, {1}, big), call(F, {0}, {0}, 0),
               SubroutineCall{.subroutine = F, .inverse = true, .repetitions = {0}}},
              2, 2);
  // Comments are not counted. DTerm and CDiscard share one key, giving 2. The controlled H gets
  // its own key. A call key's count is the sum of its repetitions, 3 + big + 0. The inverted call
  // repeated 0 times still appears, with count 0. The calls are not looked into here.
  EXPECT_EQ(gatecount_of_circuit(c),
            (Gatecount{{GatetypeGate{"CDiscard", {0, 0}}, 2},
                       {GatetypeGate{"CNot", {0, 0}}, 1},
                       {GatetypeGate{"H, arity 1", {0, 0}}, 2},
                       {GatetypeGate{"H, arity 1", {1, 0}}, 1},
                       {GatetypeGate{"Meas", {0, 0}}, 1},
                       {GatetypeSubroutine{F, false, {0, 0}}, big + 3},
                       {GatetypeSubroutine{F, true, {0, 0}}, 0}}));
  // A circuit holding only comments gives an empty count, not keys with zero counts.
  EXPECT_TRUE(gatecount_of_circuit(circuit(1, {Comment{}, Comment{}}, 1, 1)).empty());
}

// ---------------------------------------------------------------------------
// One call.

TEST(Gatecount, ContributionOfOneCall) {
  // The prefix function puts "P: " before every error text below.
  const ErrMsgFn e = errmsg_prefix("P: ");
  const AnnGatecount two_h = {{key("H", "H"), 2}};
  // The Meas key is NoCtl with no inverse name, so it fails under both added controls and
  // reversal; the T key allows both.
  const AnnGatecount meas_and_t = {{key("Meas", std::nullopt, {0, 0}, false, NoCtl), 1},
                                   {key("T", "T*"), 1}};
  struct Case {
    const char* what;
    AnnGatetype call;
    mpz_class reps;
    AnnGatecount body;
    std::variant<AnnGatecount, std::string> expected;
  };
  // Each row gives the call key, its repetitions, the body's annotated count, and the expected
  // result or error. Body counts are multiplied by the repetitions. The call's controls are added
  // to each body key, and an inverted call reverses each key. When several body keys fail, the
  // error names the least key in key order: "Discard" before "Meas", not the first one listed.
  const Case cases[] = {
      {"repeated 3 times", subkey(F), 3, two_h, AnnGatecount{{key("H", "H"), 6}}},
      {"repeated 0 times keeps the keys", subkey(F), 0, two_h,
       AnnGatecount{{key("H", "H"), 0}}},
      {"controlled NoCtl call fails even when empty",
       subkey(F, false, {1, 0}, false, NoCtl),
       1,
       {},
       std::string(
           "P: gatecount_of_subroutine_call: subroutine f, shape s not controllable")},
      {"uncontrolled NoCtl call", subkey(F, false, {0, 0}, false, NoCtl), 1, two_h,
       two_h},
      {"controls reach the body", subkey(F, false, {1, 1}), 2, two_h,
       AnnGatecount{{key("H", "H", {1, 1}), 4}}},
      {"no-control call keeps NoCtl body keys", subkey(F, false, {1, 0}, true), 1,
       meas_and_t,
       AnnGatecount{{key("Meas", std::nullopt, {0, 0}, true, NoCtl), 1},
                    {key("T", "T*", {0, 0}, true), 1}}},
      {"the call's own controllability still decides",
       subkey(F, false, {1, 0}, true, NoCtl), 1, two_h,
       std::string(
           "P: gatecount_of_subroutine_call: subroutine f, shape s not controllable")},
      {"controlled body with a measurement", subkey(F, false, {1, 0}), 1, meas_and_t,
       std::string("P: gatecount_of_subroutine_call, controlling subroutine f, shape s: "
                   "add_controls_gatetype: gate Meas is not controllable.")},
      {"inverted body with a measurement", subkey(F, true), 1, meas_and_t,
       std::string("P: gatecount_of_subroutine_call, inverting subroutine f, shape s: "
                   "reverse_gatetype: gate Meas is not reversible")},
      {"controlled and inverted",
       subkey(F, true, {0, 1}),
       5,
       {{key("T", "T*"), 1}},
       AnnGatecount{{key("T*", "T", {0, 1}), 5}}},
      {"keys that fall together are summed",
       subkey(F, true),
       1,
       {{key("T", "T*"), 1}, {key("T*", "T"), 2}},
       AnnGatecount{{key("T*", "T"), 1}, {key("T", "T*"), 2}}},
      {"called subroutine keys in the body",
       subkey(F, true, {1, 0}),
       4,
       {{subkey(G, false, {0, 1}), 1}},
       AnnGatecount{{subkey(G, true, {1, 1}), 4}}},
      {"NoCtl subroutine key in a controlled body",
       subkey(F, false, {1, 0}),
       1,
       {{subkey(G, false, {0, 0}, false, NoCtl), 1}},
       std::string("P: gatecount_of_subroutine_call, controlling subroutine f, shape s: "
                   "add_controls_gatetype: subroutine g, shape s is not controllable.")},
      {"the smallest failing key is reported",
       subkey(F, true),
       1,
       {{key("Meas", std::nullopt), 1}, {key("Discard", std::nullopt), 1}},
       std::string("P: gatecount_of_subroutine_call, inverting subroutine f, shape s: "
                   "reverse_gatetype: gate Discard is not reversible")},
      {"not a call", key("H", "H"), 1, two_h,
       std::string(
           "P: internal error (gatecount_of_subroutine_call called on non-subroutine)")},
  };
  for (const auto& c : cases) {
    // The repetitions are wrapped in the call's repetition record before the body count is
    // combined with them.
    auto run = [&] { return gatecount_of_subroutine_call(e, c.call, {c.reps}, c.body); };
    if (const auto* msg = std::get_if<std::string>(&c.expected))
      EXPECT_EQ(error_message(run), *msg) << c.what;
    else
      EXPECT_EQ(run(), std::get<AnnGatecount>(c.expected)) << c.what;
  }
}

// ---------------------------------------------------------------------------
// Aggregation.

TEST(Aggregate, CallsContributeTheirBodies) {
  // f: H, T; g: CNot then two calls of f. main: g twice inverted with a
  // control, f once.
  Namespace ns;
  // f holds an H and a T; g holds a CNot and two calls of f.
  ns[F] = def(circuit(1, {h(0), QGate{.name = "T", .targets = {0}}}, 1, 1));
  ns[G] =
      def(circuit(1, {CNot{.target = 0}, call(F, {0}, {0}), call(F, {0}, {0})}, 1, 1));
  SubroutineCall inv_g = call(G, {0}, {0}, 2);
  inv_g.inverse = true;
  inv_g.controls = {pos(1)};
  const BCircuit bc{circuit(2, {inv_g, call(F, {0}, {0})}, 2, 2), ns};
  // The inverted, controlled call repeats g twice. It gives g's CNot with one positive control,
  // counted 2. f's H and T, reached through two calls of f per run of g, give 2 × 2 = 4 controlled
  // H and 4 controlled T*, since the inversion turns T into T*. The direct call of f adds 1
  // uncontrolled H and 1 T.
  EXPECT_EQ(aggregate_gatecounts_of_bcircuit(bc),
            (Gatecount{{GatetypeGate{"CNot", {1, 0}}, 2},
                       {GatetypeGate{"H, arity 1", {0, 0}}, 1},
                       {GatetypeGate{"H, arity 1", {1, 0}}, 4},
                       {GatetypeGate{"T*, arity 1", {1, 0}}, 4},
                       {GatetypeGate{"T, arity 1", {0, 0}}, 1}}));

  // The same numbers from a table made by hand.
  const SubroutineCounts table = {
      {F, {{key("H, arity 1", "H, arity 1"), 1}, {key("T, arity 1", "T*, arity 1"), 1}}}};
  // With a table of counts given by hand, the 10 repetitions multiply f's row and no namespace is
  // walked.
  EXPECT_EQ(anngatecount_of_circuit_with_sub_cts(
                errmsg_identity(), table, circuit(1, {call(F, {0}, {0}, 10)}, 1, 1)),
            (AnnGatecount{{key("H, arity 1", "H, arity 1"), 10},
                          {key("T, arity 1", "T*, arity 1"), 10}}));
  // A call whose box has no row in the table fails, and the error carries the given prefix.
  EXPECT_EQ(error_message([&] {
              anngatecount_of_circuit_with_sub_cts(errmsg_prefix("P: "), table,
                                                   circuit(1, {call(G, {0}, {0})}, 1, 1));
            }),
            "P: subroutine not found: g, shape s");
  EXPECT_EQ(error_message([&] {
              // The peak-wire version with a table reports a missing box without any error prefix.
              maxwires_of_circuit_with_sub_maxwires(
                  {{F, 3}}, circuit(1, {call(G, {0}, {0})}, 1, 1));
            }),
            "subroutine not found: g, shape s");
}

TEST(Aggregate, Errors) {
  // A call of f with one positive control; it fails only when f's body holds something NoCtl.
  SubroutineCall controlled_f = call(F, {0}, {0});
  controlled_f.controls = {pos(1)};
  // An inverted call of f with no output wires, paired below with a body whose circuit also has no
  // outputs.
  SubroutineCall inverted_f = call(F, {0}, {});
  inverted_f.inverse = true;
  const TypedSubroutine measures = def(circuit(1, {QMeas{.wire = 0}}, 1, 1));
  const TypedSubroutine calls_missing = def(circuit(1, {call(G, {0}, {0})}, 1, 1));
  struct Case {
    const char* what;
    BCircuit circuit;
    const char* count_error;
    const char* wires_error;
  };
  // Each row gives the expected count error and the expected peak-wire error, with nullptr meaning
  // the call must not throw. Count errors carry the "aggregate_gatecounts_of_bcircuit: " prefix
  // and peak-wire errors carry none. Controlled measurements and non-reversible gates affect only
  // the counts, never the peak. A box with the same name but another shape counts as missing.
  // Boxes that main never reaches are never examined, not even g, which calls itself.
  const Case cases[] = {
      {"controlled measurement",
       {circuit(2, {controlled_f}, 2, 2), {{F, measures}}},
       "aggregate_gatecounts_of_bcircuit: gatecount_of_subroutine_call, controlling "
       "subroutine f, shape s: add_controls_gatetype: gate Meas is not controllable.",
       nullptr},
      {"missing subroutine",
       {circuit(2, {call(G, {0}, {0})}, 2, 2), {{F, measures}}},
       "aggregate_gatecounts_of_bcircuit: subroutine not found: g, shape s",
       "subroutine not found: g, shape s"},
      {"missing inside a called body",
       {circuit(2, {call(F, {0}, {0})}, 2, 2), {{F, calls_missing}}},
       "aggregate_gatecounts_of_bcircuit: subroutine not found: g, shape s",
       "subroutine not found: g, shape s"},
      {"same name, other shape",
       {circuit(2, {call({"f", "t"}, {0}, {0})}, 2, 2), {{F, measures}}},
       "aggregate_gatecounts_of_bcircuit: subroutine not found: f, shape t",
       "subroutine not found: f, shape t"},
      {"inverted call: the smallest key that fails, not the first gate",
       {circuit(2, {inverted_f}, 2, 2),
        {{F, def(circuit(1, {QMeas{.wire = 0}, QDiscard{.wire = 0}}, 0, 1))}}},
       "aggregate_gatecounts_of_bcircuit: gatecount_of_subroutine_call, inverting "
       "subroutine f, shape s: reverse_gatetype: gate Discard is not reversible",
       nullptr},
      {"uncalled subroutines are never examined",
       {circuit(2, {h(0)}, 2, 2),
        {{F, calls_missing}, {G, def(circuit(1, {call(G, {0}, {0})}, 1, 1))}}},
       nullptr,
       nullptr},
  };
  // Both aggregations run on every circuit, so each row tests the count error and the peak-wire
  // error separately.
  for (const auto& c : cases) {
    if (c.count_error)
      EXPECT_EQ(error_message([&] { aggregate_gatecounts_of_bcircuit(c.circuit); }),
                c.count_error)
          << c.what;
    else
      EXPECT_NO_THROW(aggregate_gatecounts_of_bcircuit(c.circuit)) << c.what;
    if (c.wires_error)
      EXPECT_EQ(error_message([&] { aggregate_maxwires_of_bcircuit(c.circuit); }),
                c.wires_error)
          << c.what;
    else
      EXPECT_NO_THROW(aggregate_maxwires_of_bcircuit(c.circuit)) << c.what;
  }
}

TEST(Aggregate, CycleIsAnErrorNamingItsSubroutines) {
  const BoxId k{"k", "s"};
  Namespace ns;
  // k calls f, f calls g, and g calls f again, closing a cycle that k only leads into.
  ns[k] = def(circuit(1, {call(F, {0}, {0})}, 1, 1));
  ns[F] = def(circuit(1, {h(0), call(G, {0}, {0})}, 1, 1));
  // The call back to f is repeated 0 times and still closes the cycle, so detection follows calls
  // regardless of their count.
  ns[G] = def(circuit(1, {call(F, {0}, {0}, 0)}, 1, 1));
  const BoxId self{"self", "s"};
  ns[self] = def(circuit(1, {call(self, {0}, {0})}, 1, 1));

  const BCircuit through_k{circuit(1, {h(0), call(k, {0}, {0})}, 1, 1), ns};
  // The reported path starts where the cycle begins, at f, not at k, and ends on f again.
  EXPECT_EQ(error_message([&] { aggregate_gatecounts_of_bcircuit(through_k); }),
            "aggregate_gatecounts_of_bcircuit: subroutine calls itself: f, shape s -> g, "
            "shape s -> f, shape s");
  EXPECT_EQ(error_message([&] { aggregate_maxwires_of_bcircuit(through_k); }),
            "subroutine calls itself: f, shape s -> g, shape s -> f, shape s");

  const BCircuit direct{circuit(1, {call(self, {0}, {0})}, 1, 1), ns};
  // A box that calls itself is reported as a path of two steps through the same box.
  EXPECT_EQ(error_message([&] { aggregate_maxwires_of_bcircuit(direct); }),
            "subroutine calls itself: self, shape s -> self, shape s");

  // The cycle is not reached: no error.
  const BCircuit clear{circuit(1, {h(0)}, 1, 1), ns};
  // The namespace holds the cycles, but main never calls a box, so both aggregations succeed: one
  // H key and a peak of 1 wire.
  EXPECT_EQ(aggregate_gatecounts_of_bcircuit(clear).size(), 1u);
  EXPECT_EQ(aggregate_maxwires_of_bcircuit(clear), 1);
}

// Level k (k >= 1) holds an H on its input, an ancilla, and two calls of
// level k-1; level 0 is one T. Counting without memoisation would take 2^k
// walks; the counts pass 2^64.
BCircuit doubling_hierarchy(int levels) {
  // Level k has H count 1 + 2 × (count at level k-1), with 0 at level 0, which gives 2^k - 1 H
  // gates. Init0 and Term0 follow the same rule, while T doubles from 1 to 2^k.
  Namespace ns;
  auto id = [](int k) { return BoxId{"level" + std::to_string(k), "Qubit"}; };
  ns[id(0)] = def(circuit(1, {QGate{.name = "T", .targets = {0}}}, 1, 1));
  for (int k = 1; k <= levels; ++k)
    ns[id(k)] = def(circuit(1,
                            {h(0), QInit{.wire = 1}, call(id(k - 1), {0}, {0}),
                             call(id(k - 1), {0}, {0}), QTerm{.wire = 1}},
                            1, 2));
  return BCircuit{circuit(1, {call(id(levels), {0}, {0})}, 1, 1), std::move(ns)};
}

TEST(Aggregate, CountsBeyond64BitsAreExact) {
  // One hundred levels: the totals are near 2^100, well past 64 bits.
  const BCircuit bc = doubling_hierarchy(100);
  mpz_class two_100;
  mpz_ui_pow_ui(two_100.get_mpz_t(), 2, 100);
  // Each level's Init0 and Term0 follow the same recurrence as its H, so all three end at 2^100 -
  // 1, while T reaches 2^100.
  EXPECT_EQ(aggregate_gatecounts_of_bcircuit(bc),
            (Gatecount{{GatetypeGate{"H, arity 1", {0, 0}}, two_100 - 1},
                       {GatetypeGate{"Init0", {0, 0}}, two_100 - 1},
                       {GatetypeGate{"T, arity 1", {0, 0}}, two_100},
                       {GatetypeGate{"Term0", {0, 0}}, two_100 - 1}}));
  // One ancilla per level on top of the input.
  EXPECT_EQ(aggregate_maxwires_of_bcircuit(bc), 101);
}

// Aggregated counts pass from machine words into big integers exactly where
// a product of repetitions, or a sum, leaves 64 bits.
TEST(Aggregate, CountsCrossingTheWordLimitAreExact) {
  // 2^32 written out so that squaring it gives 2^64 exactly in big integers.
  const mpz_class two_32("4294967296");
  const mpz_class two_64 = two_32 * two_32;
  const BoxId t{"t", "Qubit"};
  const BoxId body{"body", "Qubit"};
  const Gate tgate = QGate{.name = "T", .targets = {0}};
  const struct {
    const char* what;
    mpz_class inner;  // repetitions of t (one T) in body
    mpz_class outer;  // repetitions of body in main
    int calls;        // calls of body in main
    int main_ts;      // Ts in main besides the calls
    mpz_class expected;
  } cases[] = {
      {"product just fits", two_32 - 1, two_32 + 1, 1, 0, two_64 - 1},
      {"product reaches 2^64", two_32, two_32, 1, 0, two_64},
      {"word plus one gate", two_32 - 1, two_32 + 1, 1, 1, two_64},
      {"two calls of 2^64 - 1", 1, two_64 - 1, 2, 0, 2 * two_64 - 2},
      {"beyond, then one gate more", two_32, two_32 * 3, 1, 1, 3 * two_64 + 1},
      {"big repetitions of a small body", 3, two_64 + 1, 1, 2, 3 * two_64 + 5},
  };
  // Each case builds its own namespace: t holds one T, body calls t `inner` times, and main calls
  // body `calls` times with `outer` repetitions, followed by `main_ts` plain Ts.
  for (const auto& c : cases) {
    Namespace ns;
    ns[t] = def(circuit(1, {tgate}, 1, 1));
    ns[body] = def(circuit(1, {call(t, {0}, {0}, c.inner)}, 1, 1));
    std::vector<Gate> gates;
    for (int i = 0; i < c.calls; ++i) gates.push_back(call(body, {0}, {0}, c.outer));
    for (int i = 0; i < c.main_ts; ++i) gates.push_back(tgate);
    const BCircuit bc{circuit(1, gates, 1, 1), ns};
    EXPECT_EQ(aggregate_gatecounts_of_bcircuit(bc),
              (Gatecount{{GatetypeGate{"T, arity 1", {0, 0}}, c.expected}}))
        << c.what;
    // The stream's count goes the same way.
    GatecountRun run(errmsg_identity(), qubits(1));
    dbcircuit_of_bcircuit(bc).stream(run);
    EXPECT_EQ(run.aggregated_count(), aggregate_gatecounts_of_bcircuit(bc)) << c.what;
  }
}

TEST(GateTally, WordsAndBigIntegersAgree) {
  // All bits set: 2^64 - 1, the largest value a word holds; two_64 is built from its decimal text
  // plus one.
  const std::uint64_t max = ~std::uint64_t{0};
  const mpz_class two_64 = mpz_class(std::to_string(max)) + 1;
  // Takes its left operand by value, so each case gets a new tally and the operands stay as they
  // were.
  auto sum = [](GateTally a, const GateTally& b) { return a += b; };
  // Starts from 5 before adding c × r, which is why each product row expects 5 more than the plain
  // product. In the "word product that fits" row, (max/5 - 1) × 5 + 5 = max, because max divides
  // by 5 exactly.
  auto product = [](const GateTally& c, const mpz_class& r) {
    GateTally t(std::uint64_t{5});
    t.add_product(c, r);
    return t;
  };
  const struct {
    const char* what;
    GateTally tally;
    mpz_class expected;
    bool in_word;  // held in a machine word
  } cases[] = {
      {"largest word", GateTally(max), two_64 - 1, true},
      {"from a big integer that fits", GateTally(two_64 - 1), two_64 - 1, true},
      {"word sum past the limit", sum(GateTally(max), GateTally(std::uint64_t{1})), two_64,
       false},
      {"two largest words", sum(GateTally(max), GateTally(max)), 2 * two_64 - 2, false},
      {"word product that fits", product(GateTally(max / 5 - 1), 5), two_64 - 1, true},
      {"product past the limit", product(GateTally(std::uint64_t{1} << 32), mpz_class(1) << 32),
       two_64 + 5, false},
      {"product by big repetitions", product(GateTally(std::uint64_t{3}), two_64 + 1),
       3 * two_64 + 8, false},
      {"negative", sum(GateTally(mpz_class(-7)), GateTally(std::uint64_t{2})), -5, false},
      {"product of a big count", product(GateTally(two_64), 2), 2 * two_64 + 5, false},
  };
  // Every row is checked through value, decimal text, and equality and order against tallies built
  // from big integers. Rows marked in_word must report word(); the others are not checked either
  // way. The row built from a big integer that fits shows such a tally is held in a word.
  for (const auto& c : cases) {
    EXPECT_EQ(c.tally.value(), c.expected) << c.what;
    EXPECT_EQ(c.tally.text(), c.expected.get_str()) << c.what;
    EXPECT_TRUE(!c.in_word || c.tally.word()) << c.what;
    EXPECT_EQ(c.tally, GateTally(c.expected)) << c.what;
    EXPECT_LT(c.tally, GateTally(c.expected + 1)) << c.what;
    EXPECT_GT(c.tally, GateTally(c.expected - 1)) << c.what;
  }
}

TEST(Aggregate, ChainOf100000NestedSubroutines) {
  // Level k holds an H, an ancilla and a call of level k+1; the deepest level
  // holds an H.
  const int n = 100000;
  Namespace ns;
  // Shapes carry the level number, so every box shares the name "chain" and differs only in shape.
  auto id = [](int k) { return BoxId{"chain", std::to_string(k)}; };
  // Each level k keeps one ancilla live around its call of level k+1, so the ancillas stack up
  // along the whole chain.
  for (int k = 0; k < n; ++k)
    ns[id(k)] = def(circuit(
        1, {h(0), QInit{.wire = 1}, call(id(k + 1), {0}, {0}), QTerm{.wire = 1}}, 1, 2));
  ns[id(n)] = def(circuit(1, {h(0)}, 1, 1));
  const BCircuit bc{
      circuit(1, {call(id(0), {0}, {0}, mpz_class("1000000000000000000000"))}, 1, 1),
      std::move(ns)};
  // The chain is 100000 calls deep and the top call is repeated 10^21 times, so every count is
  // 10^21 times its number along the chain.
  const Gatecount counts = aggregate_gatecounts_of_bcircuit(bc);
  const mpz_class r("1000000000000000000000");
  // n + 1 H gates, one per level including the deepest, and n Init0 and Term0 pairs, each
  // multiplied by the 10^21 repetitions.
  EXPECT_EQ(counts, (Gatecount{{GatetypeGate{"H, arity 1", {0, 0}}, r * (n + 1)},
                               {GatetypeGate{"Init0", {0, 0}}, r * n},
                               {GatetypeGate{"Term0", {0, 0}}, r * n}}));
  // n ancillas stacked along the chain, plus the one input wire.
  EXPECT_EQ(aggregate_maxwires_of_bcircuit(bc), n + 1);
}

// ---------------------------------------------------------------------------
// Peak wires.

TEST(Maxwires, PeakLooksIntoCalls) {
  // s: 2 inputs, peak 5, 3 outputs.
  const BoxId s{"s", "s"};
  // Starting from 2 live inputs, three Init gates raise the count to 5 and two Term gates lower it
  // to the 3 outputs.
  const TypedSubroutine s_def =
      def(circuit(2,
                  {QInit{.wire = 2}, QInit{.wire = 3}, QInit{.wire = 4}, QTerm{.wire = 4},
                   QTerm{.wire = 3}},
                  3, 5));
  struct Case {
    const char* what;
    std::vector<Gate> gates;
    int peak;
  };
  // After the call, three outputs are live and three Init gates raise that to 6. Ending wire 0 and
  // starting it again as a bit leaves the count at 2 before the call, so the peak is still 5.
  // Comments alone leave the peak at the 2 inputs. Four Init gates before the call give 2 + 4 = 6.
  const Case cases[] = {
      {"only the call", {call(s, {0, 1}, {0, 1, 2})}, 5},
      {"3 wires live after the call",
       {call(s, {0, 1}, {0, 1, 2}), QInit{.wire = 3}, QInit{.wire = 4}, QInit{.wire = 5}},
       6},
      {"repetitions play no part", {call(s, {0, 1}, {0, 1, 2}, 1000)}, 5},
      {"wires ended before the call",
       {QDiscard{.wire = 0}, CInit{.wire = 0},
        CGate{.name = "a", .output = 2, .inputs = {0}},
        CGateInv{.name = "a", .output = 2, .inputs = {0}}, call(s, {0, 1}, {0, 1, 2})},
       5},
      {"comments only", {Comment{}, Comment{}}, 2},
      {"peak before the call",
       {QInit{.wire = 2}, QInit{.wire = 3}, QInit{.wire = 4}, QInit{.wire = 5},
        QTerm{.wire = 5}, QTerm{.wire = 4}, QTerm{.wire = 3}, QTerm{.wire = 2},
        call(s, {0, 1}, {0, 1, 2})},
       6},
  };
  for (const auto& c : cases) {
    // Every case passes 6 as the circuit's fourth argument, yet "comments only" expects 2, so the
    // peak is worked out from the gates.
    const BCircuit bc{circuit(2, c.gates, 2, 6), {{s, s_def}}};
    EXPECT_EQ(aggregate_maxwires_of_bcircuit(bc), c.peak) << c.what;
    // A table that gives s a peak of 5 must give the same result as reading s's definition.
    EXPECT_EQ(maxwires_of_circuit_with_sub_maxwires({{s, 5}}, bc.circuit), c.peak)
        << c.what;
  }
}

TEST(Maxwires, WireChangeAgreesWithGateArity) {
  const Gate gates[] = {
      QGate{
          .name = "H", .targets = {0}, .generalized_controls = {1}, .controls = {pos(2)}},
      QRot{.name = "R", .targets = {0, 1}},
      GPhase{.t = 1, .anchors = {0}},
      CNot{.target = 0, .controls = {neg(1)}},
      CGate{.name = "a", .output = 3, .inputs = {0, 1, 2}},
      CGateInv{.name = "a", .output = 3, .inputs = {0, 1}},
      CSwap{.first = 0, .second = 1},
      QPrep{.wire = 0},
      QUnprep{.wire = 0},
      QInit{.wire = 0},
      CInit{.wire = 0},
      QTerm{.wire = 0},
      CTerm{.wire = 0},
      QMeas{.wire = 0},
      QDiscard{.wire = 0},
      CDiscard{.wire = 0},
      DTerm{.wire = 0},
      call(F, {0, 1}, {0, 1, 2, 3}),
      call(F, {0, 1, 2}, {}),
      Comment{.text = "c", .labels = {{0, "a"}}},
  };
  for (const Gate& g : gates) {
    const GateArity a = gate_arity(g);
    // For every gate kind, the wire change must be the output wires minus the input wires of the
    // same gate's arity; the call without outputs gives 0 - 3.
    EXPECT_EQ(gate_wires_change(g), static_cast<std::int64_t>(a.out.size()) -
                                        static_cast<std::int64_t>(a.in.size()))
        << gate_kind_name(g);
  }
}

// ---------------------------------------------------------------------------
// Reports.

TEST(Report, CountLinesAlignCounts) {
  const GatetypeGate a{"A", {0, 0}};
  const GatetypeGate b{"B", {0, 0}};
  const struct {
    Gatecount counts;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{{a, 12}}, "   12: \"A\"\n"},
      {{{a, 99999}, {b, 0}}, "99999: \"A\"\n    0: \"B\"\n"},
      {{{a, 123456}, {b, 7}}, "123456: \"A\"\n     7: \"B\"\n"},
      {{{a, 1000000}}, "1000000: \"A\"\n"},
      {{{a, mpz_class("36893488147419103232")}, {b, 1}},
       "36893488147419103232: \"A\"\n                   1: \"B\"\n"},
      // The largest count decides the width, not the longest text; a
      // negative count (only in a record made by hand) is never cut.
      {{{a, -1234567}, {b, 100000}}, "-1234567: \"A\"\n100000: \"B\"\n"},
      {{{a, -5}, {b, 3}}, "   -5: \"A\"\n    3: \"B\"\n"},
      {{{a, -123456}}, "-123456: \"A\"\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    // An empty count prints nothing at all.
    print_gatecount(c.counts, out);
    EXPECT_EQ(out.str(), c.text);
  }
}

// main: gates of several kinds, a call of f twice (once controlled), a call
// of g inverted 0 times, and a comment; f calls g; h is never called.
BCircuit report_fixture() {
  const BoxId hid{"h", "(Qubit,Bit)"};
  Namespace ns;
  // f holds an H, a controlled X and one call of g repeated a million times.
  ns[F] = def(circuit(2,
                      {h(0), QGate{.name = "X", .targets = {1}, .controls = {pos(0)}},
                       call(G, {0}, {0}, 1000000)},
                      2, 2));
  // g's Init and Term carry the no-control flag, so the controlled call of f can still add
  // controls to them.
  ns[G] = def(circuit(
      1,
      {QRot{.name = "R", .parameter = 0.25, .targets = {0}},
       QInit{.wire = 1, .no_control = true}, QTerm{.wire = 1, .no_control = true}},
      1, 2));
  // h is NoCtl and measures; main never calls it.
  ns[hid] = def(circuit(1, {QMeas{.wire = 0}}, 1, 1), NoCtl);
  SubroutineCall controlled_f = call(F, {0, 1}, {0, 1});
  controlled_f.controls = {pos(2), neg(3)};
  SubroutineCall inverted_g = call(G, {1}, {1}, 0);
  inverted_g.inverse = true;
  // Main is built with four inputs and three outputs, ending wire 2 with a measurement and a
  // discard.
  return BCircuit{
      circuit(4,
              {h(0), h(1), Comment{.text = "here"},
               CNot{.target = 3, .controls = {pos(2)}}, call(F, {0, 1}, {0, 1}),
               controlled_f, inverted_g, QMeas{.wire = 2}, CDiscard{.wire = 2}},
              3, 4),
      ns};
}

TEST(Report, WholeReport) {
  std::ostringstream out;
  // The whole report for the fixture must match the stored golden text byte for byte.
  print_gatecounts_bcircuit(report_fixture(), out);
  EXPECT_EQ(out.str(), golden("gatecount_report.txt"));
}

TEST(Report, EmptyNamespaceHasNoAggregatedPart) {
  std::ostringstream out;
  print_gatecounts_bcircuit(BCircuit{circuit(3, {}, 0, 3), {}}, out);
  // With no subroutines, the report is only four lines: total gates, inputs, outputs and qubits.
  EXPECT_EQ(out.str(), "Total gates: 0\nInputs: 3\nOutputs: 0\nQubits in circuit: 3\n");
}

TEST(Report, ErrorOfTheAggregatedPartComesAfterEverythingBefore) {
  BCircuit bc = report_fixture();
  // h measures and is NoCtl: a controlled call of it fails, but only in the
  // aggregated part.
  SubroutineCall controlled_h = call({"h", "(Qubit,Bit)"}, {0}, {0});
  // The call claims AllCtl, so the call key itself passes the controllability check; the failure
  // comes from the Meas in h's body.
  controlled_h.controls = {pos(1)};
  controlled_h.controllable = AllCtl;
  bc.circuit.gates.push_back(controlled_h);
  std::ostringstream out;
  EXPECT_EQ(error_message([&] { print_gatecounts_bcircuit(bc, out); }),
            "aggregate_gatecounts_of_bcircuit: gatecount_of_subroutine_call, controlling "
            "subroutine h, shape (Qubit,Bit): add_controls_gatetype: gate Meas is not "
            "controllable.");
  // The text written before the error must match a stored partial report, so the parts printed
  // before the aggregated one are kept intact on stream.
  EXPECT_EQ(out.str(), golden("gatecount_partial.txt"));
}

TEST(Report, NamesThatAreNotUtf8) {
  const BoxId odd{"o\xff", "\xc3("};
  const BCircuit bc{
      circuit(1, {QGate{.name = "bad\xe2\x82", .targets = {0}}, call(odd, {0}, {0})}, 1,
              1),
      {{odd, def(circuit(1, {}, 1, 1))}}};
  std::ostringstream out;
  print_gatecounts_bcircuit(bc, out);
  // All output must be valid UTF-8 even though the gate name, box name and shape hold invalid
  // bytes.
  EXPECT_FALSE(utf8_first_invalid(out.str()).has_value()) << out.str();
  // Invalid bytes in a gate name appear as replacement characters inside the count line.
  EXPECT_NE(out.str().find("    1: \"bad\xef\xbf\xbd\xef\xbf\xbd, arity 1\"\n"),
            std::string::npos);
  // In the subroutine's name and shape, the replacement character is printed as an escape rather
  // than raw.
  EXPECT_NE(out.str().find("Subroutine: \"o\\65533\"\nShape: \"\\65533(\"\n"),
            std::string::npos);
}

// A stream buffer that accepts nothing, like a full disk.
struct FullDisk : std::streambuf {
  // Refuses every single character, which makes the stream set its failure state.
  int overflow(int) override { return traits_type::eof(); }
  // Writes nothing for a block of characters, which also counts as a failure.
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(Report, WriteFailureIsAnError) {
  FullDisk buf;
  std::ostream out(&buf);
  // With exceptions off, the printer detects the failed stream on its own and raises its own
  // error.
  EXPECT_EQ(error_message([&] { print_gatecounts_bcircuit(report_fixture(), out); }),
            "gate count report: writing the output failed");
  std::ostream throwing(&buf);
  // With exceptions on for badbit, the stream throws while writing, and the printer turns that
  // into the same error text.
  throwing.exceptions(std::ios_base::badbit);
  EXPECT_EQ(error_message([&] {
              print_gatecount({{GatetypeGate{"A", {0, 0}}, 1}}, throwing);
            }),
            "gate count report: writing the output failed");
}

// The report of a stream, counted as its gates go by, is the report of its
// static circuit: the same text, the same error after the same lines.
TEST(Report, StreamedCountAgreesWithTheStaticReport) {
  BCircuit failing = report_fixture();
  SubroutineCall controlled_h = call({"h", "(Qubit,Bit)"}, {0}, {0});
  controlled_h.controls = {pos(1)};
  controlled_h.controllable = AllCtl;
  // Adding a controlled call of h makes the fixture fail in its aggregated part, as in the
  // partial-report test.
  failing.circuit.gates.push_back(controlled_h);
  // Calls of one kind at different wire levels, repeated differently, and
  // ancillas between them: the peak comes from the highest call.
  const BoxId peaky{"p", "s"};
  Namespace ns;
  // p has one input and holds two ancillas at once, so it peaks at 3 wires.
  ns[peaky] = def(circuit(
      1, {QInit{.wire = 1}, QInit{.wire = 2}, QTerm{.wire = 2}, QTerm{.wire = 1}}, 1, 3));
  // f calls p zero times; the peak-wire walk still looks into p.
  ns[F] = def(circuit(1, {h(0), call(peaky, {0}, {0}, 0)}, 1, 1));
  const BCircuit levels{
      circuit(2,
              {call(peaky, {0}, {0}, 3), QInit{.wire = 5}, QInit{.wire = 6},
               call(peaky, {1}, {1}, 2), QTerm{.wire = 5}, call(F, {0}, {0}, 7),
               QTerm{.wire = 6}, call(peaky, {0}, {0}), Comment{.text = "c"}, h(1)},
              2, 7),
      ns};
  // Rotation keys whose order mixes shapes (the arity comes after the
  // angle, so "Rz,0.1), arity 2" sorts before "Rz,0.2), arity 1"), phases,
  // gates that differ in fields their key does not show (targets against
  // generalized controls) and so fall together, and a call among them.
  std::vector<Gate> keys;
  for (int i = 0; i < 60; ++i) {
    // i % 7 gives seven angles from -0.3 to 0.3 in steps of 0.1. Every fifth rotation is inverted,
    // even i gives arity 2, and every third adds a negative control. Together these spread the
    // rotations over many keys.
    const double angle = 0.1 * (i % 7) - 0.3;
    QRot r{.name = "Rz", .inverse = i % 5 == 0, .parameter = angle, .targets = {0}};
    if (i % 2 == 0) r.targets.push_back(1);
    if (i % 3 == 0) r.controls = {neg(2)};
    keys.push_back(r);
    // A controlled phase with the negated angle, so phase keys are mixed in with the rotation
    // keys.
    keys.push_back(GPhase{.t = -angle, .controls = {pos(1)}});
    // The two W gates differ only in targets against generalized controls, and both have arity 2,
    // so they share one key.
    keys.push_back(QGate{.name = "W", .targets = {0, 1}});
    keys.push_back(QGate{.name = "W", .targets = {0}, .generalized_controls = {1}});
  }
  keys.push_back(call(F, {0}, {0}, 4));
  Namespace f_only;
  f_only[F] = def(circuit(1, {h(0)}, 1, 1));
  const BCircuit many_keys{circuit(3, keys, 3, 3), f_only};
  struct Case {
    const char* what;
    BCircuit circuit;
  };
  const Case cases[] = {
      {"report fixture", report_fixture()},
      {"many keys", many_keys},
      {"failing aggregation", failing},
      {"calls at several levels", levels},
      {"empty", BCircuit{circuit(3, {}, 0, 3), {}}},
  };
  // Each case is printed both from the static circuit and from its stream. Both the text and the
  // error must match, including the text written before any failure.
  for (const auto& c : cases) {
    std::ostringstream expected, streamed;
    const std::string expected_error =
        error_message([&] { print_gatecounts_bcircuit(c.circuit, expected); });
    const std::string streamed_error = error_message([&] {
      print_gatecounts_dbcircuit(errmsg_identity(), dbcircuit_of_bcircuit(c.circuit),
                                 streamed);
    });
    EXPECT_EQ(streamed.str(), expected.str()) << c.what;
    EXPECT_EQ(streamed_error, expected_error) << c.what;
  }
  // The peak that both reports print for `levels` is also pinned to 6 directly.
  EXPECT_EQ(aggregate_maxwires_of_bcircuit(levels), 6);
}

TEST(Report, DynamicCircuit) {
  // A static stream reports like its boxed circuit.
  std::ostringstream out;
  // The prefix function does not change a report that succeeds: the output is the same golden text
  // as for the static circuit.
  print_gatecounts_dbcircuit(errmsg_prefix("P: "),
                             dbcircuit_of_bcircuit(report_fixture()), out);
  EXPECT_EQ(out.str(), golden("gatecount_report.txt"));

  // The GateCount format prints the same report.
  std::ostringstream dispatched;
  // Printing through the GateCount format gives the same report as the direct call.
  print_dbcircuit(GateCount{}, errmsg_prefix("P: "),
                  dbcircuit_of_bcircuit(report_fixture()), dispatched);
  EXPECT_EQ(dispatched.str(), golden("gatecount_report.txt"));

  // A stream that reads a bit is refused before anything is written.
  const DBCircuit<Unit> reads{qubits(1), [](ReadWriteConsumer& k) {
                                k.write(h(0));
                                k.write(QMeas{.wire = 0});
                                k.read(0);
                                return DBResult<Unit>{qubits(1), 1, Unit{}};
                              }};
  std::ostringstream none;
  const std::string msg = error_message(
      [&] { print_gatecounts_dbcircuit(errmsg_prefix("P: "), reads, none); });
  // rfind from position 0 equals 0 only when the message starts with this prefix; the next check
  // requires that more text follows it.
  EXPECT_EQ(msg.rfind("P: operation not permitted during gate count: ", 0), 0u) << msg;
  EXPECT_GT(msg.size(),
            std::string("P: operation not permitted during gate count: ").size());
  // No line of the report was written before the refusal.
  EXPECT_EQ(none.str(), "");
}

}  // namespace
