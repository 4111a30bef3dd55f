/*
 * Tests the labelling of circuit data: compile-time checks of which data and name pairs can be
 * labelled, index lists and their text, the state-based label computation, the labels mklabel
 * produces for many data shapes, labelled Comment gates emitted through a Builder, and the adder
 * example's printed output. Results are compared as one-line texts built by the text helpers, so
 * every expectation reads as "wire:label" entries separated by spaces. Builder tests send gates to
 * a Recorder and render them with the ASCII printer. The adder test spawns the built example
 * program and searches its standard output.
 */
#include "zemble/circuits/labels.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "test_support.hpp"
#include "zemble/ascii/printer.hpp"
#include "zemble/transformer/bindings.hpp"

// Passed to posix_spawn in output_of so the child process runs with this test's environment.
extern char** environ;

using namespace zemble;

namespace {

using Labels = std::vector<std::pair<Wire, std::string>>;

// Both helpers build a handle straight from a wire number with 1 as its second field, with no
// Builder; the mklabel cases use them.
Qubit q(Wire w) { return {w, 1}; }
Bit c(Wire w) { return {w, 1}; }

// "0:x[0] 1:x[1]": a label list in one line.
std::string text(const Labels& labels) {
  std::string out;
  // A space goes only between entries, so an empty list gives "" and {(0,"x[0]"),(1,"x[1]")} gives
  // "0:x[0] 1:x[1]".
  for (const auto& [w, l] : labels) {
    if (!out.empty()) out += ' ';
    out += std::to_string(w) + ":" + l;
  }
  return out;
}
// Copies the map into a list so both kinds share one formatter; entries keep the map's iteration
// order, which the expected texts show as ascending wire number.
std::string text(const LabelMap& m) { return text(Labels(m.begin(), m.end())); }

// ---------------------------------------------------------------------------
// The pairs that can be labelled, decided at compile time.

template <class D, class L>
concept CanLabel = requires(Builder& b, const D& d, const L& l) {
  // Both entry points must accept the pair, so each static_assert below checks the
  // Builder-emitting label and the pure mklabel together.
  label(b, d, l);
  mklabel(d, l);
};

using S = std::string;
using Q = Qubit;
// The table of labelable pairs, one line per kind.
static_assert(CanLabel<Q, S> && CanLabel<Bit, const char*> && CanLabel<Q, char[2]>);
// An endpoint takes either one name or an endpoint of names.
static_assert(CanLabel<B_Endpoint<Q, Bit>, S> &&
              CanLabel<B_Endpoint<Q, Bit>, B_Endpoint<S, const char*>>);
static_assert(CanLabel<SignedValue<Q>, S> && CanLabel<SignedValue<Q>, SignedValue<S>>);
static_assert(CanLabel<Signed, S> && CanLabel<Signed, SignedValue<const char*>>);
static_assert(CanLabel<std::vector<Q>, S> && CanLabel<std::vector<Q>, std::vector<S>>);
static_assert(CanLabel<std::array<Bit, 3>, S> &&
              CanLabel<std::array<Q, 3>, std::vector<const char*>>);
static_assert(CanLabel<std::pair<Q, Bit>, S> &&
              CanLabel<std::pair<Q, Q>, std::tuple<S, S>>);
// Ten components is the largest tuple accepted; the eleven-component tuple further down is
// refused.
static_assert(CanLabel<std::tuple<Q, Q, Q, Q, Q, Q, Q, Q, Q, Q>, S>);
static_assert(CanLabel<std::tuple<Q, Q, Q, Q, Q, Q, Q, Q, Q, Q>,
                       std::tuple<S, S, S, S, S, S, S, S, S, S>>);
// The empty tuple takes either an empty tuple of names or a single name.
static_assert(CanLabel<std::tuple<>, std::tuple<>> && CanLabel<std::tuple<>, S>);
// Values without wires still accept a single name, so they can sit inside labelled structures.
static_assert(CanLabel<char, S> && CanLabel<float, S> && CanLabel<double, S> &&
              CanLabel<int, S> && CanLabel<std::int64_t, S> && CanLabel<mpz_class, S>);
// Components are checked with their own types.
static_assert(CanLabel<std::vector<std::pair<Q, int>>, S>);
static_assert(
    CanLabel<std::pair<std::vector<Q>, SignedValue<Bit>>, std::pair<S, SignedValue<S>>>);
// Pairs outside the table do not compile.
static_assert(!CanLabel<Q, int>);            // a label that is not a name
static_assert(!CanLabel<bool, S>);           // a classical value
static_assert(!CanLabel<std::tuple<Q>, S>);  // one component
// One more than the ten-component limit.
static_assert(!CanLabel<std::tuple<Q, Q, Q, Q, Q, Q, Q, Q, Q, Q, Q>, S>);  // eleven
static_assert(!CanLabel<std::pair<Q, Q>, std::tuple<S, S, S>>);            // sizes differ
static_assert(!CanLabel<std::vector<Q>, std::vector<int>>);
static_assert(!CanLabel<std::vector<std::pair<Q, bool>>, S>);  // a component
static_assert(!CanLabel<std::tuple<>, int>);
static_assert(!CanLabel<SignedValue<Q>, std::vector<S>>);
static_assert(!CanLabel<int, int>);
static_assert(!CanLabel<B_Endpoint<bool, bool>, S>);  // payloads without wires
// An endpoint's names must themselves be an endpoint, not a signed value.
static_assert(!CanLabel<B_Endpoint<Q, Bit>, SignedValue<S>>);

// ---------------------------------------------------------------------------
// Index lists.

TEST(IndexList, Text) {
  // Subscript "1" is added first, then "2".
  const IndexList one_two =
      indexlist_subscript(indexlist_subscript(indexlist_empty, "1"), "2");
  const struct {
    const char* name;
    IndexList list;
    const char* expected;
  } cases[] = {
      {"empty", indexlist_empty, ""},
      {"subscripts oldest first", one_two, "[1,2]"},
      {"dotted on the empty list", indexlist_dotted(indexlist_empty, "+"), ".+"},
      {"subscript then dotted",
       indexlist_dotted(indexlist_subscript(indexlist_empty, "0"), "+"), "[0].+"},
      {"dotted then subscript",
       indexlist_subscript(indexlist_dotted(indexlist_empty, "+"), "0"), ".+[0]"},
      {"two dots", indexlist_dotted(indexlist_dotted(one_two, "a"), "b"), "[1,2].a.b"},
  };
  // Each case's name is streamed into the failure message so a failing row can be identified.
  for (const auto& c : cases) EXPECT_EQ(indexlist_format(c.list), c.expected) << c.name;
}

TEST(IndexList, FieldsAfterEachStep) {
  const IndexList three_four =
      indexlist_subscript(indexlist_subscript(indexlist_empty, "3"), "4");
  // Pending subscripts are stored newest first in the second field while the text field stays
  // empty.
  EXPECT_EQ(three_four, (IndexList{"", {"4", "3"}}));  // newest first
  // Adding a dot folds the pending subscripts into the text as "[3,4]", appends ".0" and clears
  // the list.
  EXPECT_EQ(indexlist_dotted(three_four, "0"), (IndexList{"[3,4].0", {}}));
  // Values: the argument is unchanged.
  EXPECT_EQ(three_four, (IndexList{"", {"4", "3"}}));
}

// ---------------------------------------------------------------------------
// The label computation.

TEST(LabelComputation, OperationsOnTheState) {
  const struct {
    const char* name;
    std::function<void(LabelState&)> m;
    const char* expected;
  } cases[] = {
      {"label_wire takes the current index list",
       [](LabelState& st) {
         // Nested indices accumulate outer first, so wire 7 becomes "x[1,2]".
         with_index(st, "1", [](LabelState& s) {
           with_index(s, "2", [](LabelState& t) { label_wire(t, 7, "x"); });
         });
       },
       "7:x[1,2]"},
      {"the first label stays",
       [](LabelState& st) {
         // The first label for a wire stays: later label_wire and put_binding calls on wire 3 or 4
         // change nothing, leaving a and d.
         label_wire(st, 3, "a");
         label_wire(st, 3, "b");
         labelmonad_put_binding(st, 3, "c");
         labelmonad_put_binding(st, 4, "d");
         labelmonad_put_binding(st, 4, "e");
       },
       "3:a 4:d"},
      {"with_indexlist replaces the outer indices",
       [](LabelState& st) {
         with_index(st, "5", [](LabelState& s) {
           with_dotted_index(s, "+", [](LabelState& t) {
             // Replacing the list with the empty one gives x no suffix; once the body returns, the
             // outer "[5].+" applies again for y.
             labelmonad_with_indexlist(t, indexlist_empty,
                                       [](LabelState& u) { label_wire(u, 0, "x"); });
             label_wire(t, 1, "y");
           });
         });
       },
       "0:x 1:y[5].+"},
      {"indices are restored after the body",
       [](LabelState& st) {
         // indexed and dotted_indexed take the body before the index; after each one the list is
         // back to empty, so wire 2 gets a plain "x".
         indexed(
             st, [](LabelState& s) { label_wire(s, 0, "x"); }, "0");
         dotted_indexed(
             st, [](LabelState& s) { label_wire(s, 1, "x"); }, "-");
         label_wire(st, 2, "x");
       },
       "0:x[0] 1:x.- 2:x"},
      {"label_empty records nothing", [](LabelState& st) { label_empty(st); }, ""},
  };
  // labelmonad_run starts from the empty index list and returns the collected label map.
  for (const auto& c : cases) EXPECT_EQ(text(labelmonad_run(c.m)), c.expected) << c.name;
}

TEST(LabelComputation, ResultsAndTheStartingIndexList) {
  // getLabelMonad starts from the given list and returns both the labels and the body's result, so
  // wire 2 gets "x[9]" and the body sees "[9]".
  const auto [labels, result] = getLabelMonad(
      [](LabelState& st) {
        label_wire(st, 2, "x");
        return indexlist_format(labelmonad_get_indexlist(st));
      },
      indexlist_subscript(indexlist_empty, "9"));
  EXPECT_EQ(text(labels), "2:x[9]");
  EXPECT_EQ(result, "[9]");
  // A body that throws leaves the state as it found it.
  LabelState st;
  // The index pushed by with_index is removed even when the body throws.
  EXPECT_THROW(with_index(st, "1", [](LabelState&) { throw Error("stop"); }), Error);
  EXPECT_EQ(st.indexlist(), indexlist_empty);
  // A stored computation.
  const LabelMonad<> m = [](LabelState& s) { label_wire(s, 0, "m"); };
  EXPECT_EQ(text(labelmonad_run(m)), "0:m");
}

// ---------------------------------------------------------------------------
// Labels of data.

TEST(Labels, TextsOfEachKindOfData) {
  using V = std::vector<Qubit>;
  using Str = std::string;
  const struct {
    const char* name;
    std::function<Labels()> labels;
    const char* expected;
  } cases[] = {
      {"qubit", [] { return mklabel(q(4), "x"); }, "4:x"},
      {"bit", [] { return mklabel(c(2), Str("y")); }, "2:y"},
      {"list",
       [] {
         // List elements are subscripted by position.
         return mklabel(V{q(0), q(1), q(2)}, "x");
       },
       "0:x[0] 1:x[1] 2:x[2]"},
      {"list in another wire order",
       [] {
         // Positions follow the list while output is sorted by wire: wire 5 is position 0, wire 2
         // is position 1.
         return mklabel(V{q(5), q(2)}, "x");
       },
       "2:x[1] 5:x[0]"},
      {"list of lists",
       [] {
         // Nested lists give one subscript per level, outer first.
         return mklabel(std::vector<V>{{q(0)}, {q(1), q(2)}}, "x");
       },
       "0:x[0,0] 1:x[1,0] 2:x[1,1]"},
      {"array",
       [] {
         return mklabel(std::array<Bit, 2>{c(3), c(1)}, "r");
       },
       "1:r[1] 3:r[0]"},
      {"endpoint holding a qubit",
       [] { return mklabel(endpoint_qubit<Q, Bit>(q(3)), "e"); }, "3:e"},
      {"endpoint holding a bit", [] { return mklabel(endpoint_bit<Q, Bit>(c(2)), "e"); },
       "2:e"},
      {"list of endpoints",
       [] {
         return mklabel(
             std::vector{endpoint_bit<Q, Bit>(c(1)), endpoint_qubit<Q, Bit>(q(0))}, "e");
       },
       "0:e[1] 1:e[0]"},
      {"endpoints of the same kind",
       [] {
         // A pair of name endpoints applies only where each data endpoint holds the same kind as
         // its name endpoint; here qubit matches qubit and bit matches bit.
         return mklabel(
             std::pair{endpoint_qubit<Q, Bit>(q(3)), endpoint_bit<Q, Bit>(c(4))},
             std::pair{endpoint_qubit<Str, Str>("p"), endpoint_bit<Str, Str>("c")});
       },
       "3:p 4:c"},
      {"an endpoint of the other kind",
       [] {
         // Both kinds are swapped relative to the names, so neither component matches and nothing
         // is recorded.
         return mklabel(
             std::pair{endpoint_bit<Q, Bit>(c(3)), endpoint_qubit<Q, Bit>(q(4))},
             std::pair{endpoint_qubit<Str, Str>("p"), endpoint_bit<Str, Str>("c")});
       },
       ""},
      {"signed qubit",
       [] {
         // A true sign adds the dotted index ".+" and a false one ".-".
         return mklabel(SignedValue{q(0), true}, "c");
       },
       "0:c.+"},
      {"list of signed qubits",
       [] {
         return mklabel(std::vector{SignedValue{q(0), true}, SignedValue{q(1), false}},
                        "c");
       },
       "0:c[0].+ 1:c[1].-"},
      {"signed list",
       [] {
         // The sign of the whole list comes before the element subscripts, giving ".+[0]".
         return mklabel(SignedValue{V{q(0), q(1)}, true}, "c");
       },
       "0:c.+[0] 1:c.+[1]"},
      {"signed wire of a gate",
       [] {
         return mklabel(Signed{3, false}, "c");
       },
       "3:c.-"},
      {"signs that agree",
       [] {
         // A signed name whose sign agrees labels the wire with no sign suffix; a disagreeing sign
         // records nothing.
         return mklabel(SignedValue{q(0), false}, SignedValue{"s", false});
       },
       "0:s"},
      {"signs that disagree",
       [] {
         return mklabel(SignedValue{q(0), true}, SignedValue{"s", false});
       },
       ""},
      {"signed wire, signs that disagree",
       [] {
         return mklabel(Signed{0, true}, SignedValue{"s", false});
       },
       ""},
      {"pair with one name",
       [] {
         return mklabel(std::pair{q(0), q(1)}, "x");
       },
       "0:x[0] 1:x[1]"},
      {"pair of lists with a pair of names",
       [] {
         // Each component takes its own name, and subscripts start again from 0 in each.
         return mklabel(std::pair{V{q(0), q(1)}, V{q(2)}}, std::pair{"a", "b"});
       },
       "0:a[0] 1:a[1] 2:b[0]"},
      {"list with a list of names",
       [] {
         // A list of names gives one name per element with no subscript; surplus elements or
         // surplus names are dropped, as the next two cases show.
         return mklabel(V{q(0), q(1)}, std::vector<Str>{"p", "q"});
       },
       "0:p 1:q"},
      {"list with a shorter list of names",
       [] {
         return mklabel(V{q(0), q(1), q(2)}, std::vector<Str>{"p", "q"});
       },
       "0:p 1:q"},
      {"list with a longer list of names",
       [] {
         return mklabel(V{q(0)}, std::array{"p", "q"});
       },
       "0:p"},
      {"list of lists with a name per sublist",
       [] {
         // Each sublist takes one name and is subscripted within itself.
         return mklabel(std::vector<V>{{q(0), q(1)}, {q(2)}}, std::vector<Str>{"a", "b"});
       },
       "0:a[0] 1:a[1] 2:b[0]"},
      {"the same qubit twice: the first component wins",
       [] {
         // Wire 0 is labelled by the first component, and the first label stays.
         return mklabel(std::pair{q(0), q(0)}, std::pair{"a", "b"});
       },
       "0:a"},
      {"the same qubit twice under one name",
       [] {
         // The repeated wire keeps its label from position 0.
         return mklabel(V{q(1), q(1)}, "x");
       },
       "1:x[0]"},
      {"ten-tuple with one name",
       [] {
         return mklabel(
             std::tuple{q(0), q(1), q(2), q(3), q(4), q(5), q(6), q(7), q(8), q(9)}, "t");
       },
       "0:t[0] 1:t[1] 2:t[2] 3:t[3] 4:t[4] 5:t[5] 6:t[6] 7:t[7] 8:t[8] 9:t[9]"},
      {"ten-tuple with ten names",
       [] {
         // Names pair up by position, so wire 9 in position 0 receives "a".
         return mklabel(
             std::tuple{q(9), q(8), q(7), q(6), q(5), q(4), q(3), q(2), q(1), q(0)},
             std::tuple{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
       },
       "0:j 1:i 2:h 3:g 4:f 5:e 6:d 7:c 8:b 9:a"},
      {"tuple in a list",
       [] {
         return mklabel(
             std::vector{std::tuple{q(0), c(1), q(2)}, std::tuple{q(3), c(4), q(5)}},
             "x");
       },
       "0:x[0,0] 1:x[0,1] 2:x[0,2] 3:x[1,0] 4:x[1,1] 5:x[1,2]"},
      {"values without wires keep their subscripts",
       [] {
         // Values without wires still take a position, so the qubit in the seventh slot gets
         // "[6]".
         return mklabel(std::tuple{'c', 1.5f, 2.5, 7, mpz_class(3), std::tuple<>{}, q(0)},
                        "x");
       },
       "0:x[6]"},
      {"unit with unit", [] { return mklabel(std::tuple<>{}, std::tuple<>{}); }, ""},
      {"empty list", [] { return mklabel(V{}, "x"); }, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(text(c.labels()), c.expected) << c.name;
}

// Lists are iterated: a long register is labelled without a deep walk.
TEST(Labels, LongRegister) {
  // 300000 elements are used to show that long lists are labelled without a deep walk.
  const std::size_t n = 300000;
  std::vector<Qubit> reg;
  reg.reserve(n);
  for (std::size_t i = 0; i < n; ++i) reg.push_back(q(static_cast<Wire>(i)));
  // Both components cover the same wires, so the first component's "x" labels stay and there is
  // one entry per wire.
  const Labels l = mklabel(std::pair{reg, reg}, std::pair{"x", "y"});
  ASSERT_EQ(l.size(), n);
  EXPECT_EQ(l.back(), (std::pair<Wire, std::string>{n - 1, "x[299999]"}));
}

// ---------------------------------------------------------------------------
// Labelled comments in a circuit.

struct Recorder final : ReadWriteConsumer {
  // Collects every gate the Builder writes, in order, for rendering afterwards.
  std::vector<Gate> gates;
  void write(const Gate& g) override { gates.push_back(g); }
  // Throws, so a test that needs a runtime read fails loudly.
  bool read(Wire) override { throw Error("no reads here"); }
  // Subroutine definitions are ignored; none of these bodies define one.
  void subroutine(const BoxId&, const SharedSubroutine&) override {}
};

TEST(LabelledComments, EmittedThroughTheBuilder) {
  const struct {
    const char* name;
    std::function<void(Builder&)> body;
    const char* expected;
  } cases[] = {
      {"label",
       [](Builder& b) {
         // The two qubits take wires 0 and 1 and the bit takes wire 2; label emits a Comment with
         // empty text that carries the names.
         const auto r = b.qinit(std::vector<bool>(2, false));
         const Bit d = b.cinit(true);
         label(b, std::pair{r, d}, std::pair{"r", "d"});
       },
       "QInit0(0)\nQInit0(1)\nCInit1(2)\nComment[\"\"](0:\"r[0]\", 1:\"r[1]\", "
       "2:\"d\")\n"},
      {"comment with label",
       [](Builder& b) {
         const Qubit x = b.qinit(false);
         // The false sign adds ".-" to the name, and the text "enter" goes into the Comment.
         comment_with_label(b, "enter", SignedValue{x, false}, "x");
       },
       "QInit0(0)\nComment[\"enter\"](0:\"x.-\")\n"},
      {"comment", [](Builder& b) { comment(b, "t"); }, "Comment[\"t\"]()\n"},
      {"label of an empty list is still emitted",
       [](Builder& b) { label(b, std::vector<Qubit>{}, "x"); }, "Comment[\"\"]()\n"},
      {"label of data without wires",
       [](Builder& b) {
         // Data without wires still emits a Comment, with no labels in it.
         label(b, std::pair{1, 2.0}, "x");
       },
       "Comment[\"\"]()\n"},
      {"the labels do not touch the wires",
       [](Builder& b) {
         const Qubit x = b.qinit(false);
         label(b, x, "x");
         b.hadamard(x);
       },
       "QInit0(0)\nComment[\"\"](0:\"x\")\nQGate[\"H\"](0)\n"},
  };
  for (const auto& c : cases) {
    Recorder r;
    Builder b(r);
    c.body(b);
    // The printer is called with an empty first argument, and the result is compared against the
    // whole gate list text.
    EXPECT_EQ(ascii_render_gatelist({}, r.gates), c.expected) << c.name;
    // Every emitted Comment must be marked as not inverse.
    for (const Gate& g : r.gates)
      if (const auto* cm = std::get_if<Comment>(&g)) {
        EXPECT_FALSE(cm->inverse) << c.name;
      }
  }
}

// A label takes a handle as a gate does: one whose wire has ended is refused,
// even when the wire's number now holds a newer qubit, and no comment is
// emitted.
TEST(LabelledComments, StaleHandlesAreRefused) {
  const struct {
    const char* name;
    std::function<void(Builder&)> body;
    const char* message;
  } cases[] = {
      {"a qubit whose number was reused",
       [](Builder& b) {
         // Terminating the qubit ends wire 0, and the next qinit reuses that number, so old now
         // names a wire that holds a different qubit.
         const Qubit old = b.qinit(false);
         b.qterm(false, old);
         (void)b.qinit(true);  // wire 0 again
         label(b, old, "x");
       },
       "wire 0: the handle's qubit has ended; the wire now holds a newer one"},
      {"inside a structure, with a live one",
       [](Builder& b) {
         const Qubit old = b.qinit(false);
         const Qubit keep = b.qinit(false);
         // The stale handle is refused even though the vector also holds a live qubit.
         b.qdiscard(old);
         (void)b.qinit(false);  // wire 0 again
         comment_with_label(b, "t", std::vector<Qubit>{keep, old}, "r");
       },
       "wire 0: the handle's qubit has ended; the wire now holds a newer one"},
      {"a qubit that was measured",
       [](Builder& b) {
         // Measuring turns wire 0 into a bit, so a qubit handle to it is refused.
         const Qubit q = b.qinit(false);
         (void)b.measure(q);
         label(b, SignedValue{q, true}, "m");
       },
       "wire 0 holds a bit where a qubit is expected"},
      {"a bit whose number was reused",
       [](Builder& b) {
         // The discarded bit's wire number is reused by a qubit, so the bit handle no longer
         // matches its wire.
         const Bit c = b.cinit(false);
         b.cdiscard(c);
         (void)b.qinit(false);
         label(b, std::pair{c, 1}, "c");
       },
       "wire 0 holds a qubit where a bit is expected"},
  };
  for (const auto& c : cases) {
    Recorder r;
    Builder b(r);
    // error_message runs the body and returns the text of the error it throws, which must equal
    // the expected message.
    EXPECT_EQ(zemble::testing::error_message([&] { c.body(b); }), c.message) << c.name;
    // The check happens before any Comment is written, so the recorder holds none.
    for (const Gate& g : r.gates) EXPECT_FALSE(std::holds_alternative<Comment>(g)) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The adder example labels its registers.

// Standard output of a program run with the arguments.
std::string output_of(const std::string& program, std::vector<std::string> args) {
  // If the pipe cannot be made, an empty string is returned and the program is not run.
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // In the child, the pipe's write end becomes standard output, and the read end is closed.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  // argv[0] is the program path; args is taken by value so data() gives the mutable char pointers
  // that posix_spawn needs.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned =
      posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent closes its own write end so that read sees end of file once the child exits;
  // otherwise the loop below would block.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads until end of file or an error.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  close(fds[0]);
  // Waits only for a child that was actually spawned; the child must exit normally with status 0.
  if (spawned == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program;
  }
  return out;
}

TEST(LabelledComments, AdderExampleShowsItsRegisters) {
  // Runs the built adder example with argument "2", which gives two-element a and b registers and
  // a ctl wire.
  const std::string out = output_of(ZEMBLE_BIN_DIR "/adder", {"2"});
  const std::string names = "(0:\"a[0]\", 1:\"a[1]\", 2:\"b[0]\", 3:\"b[1]\", 4:\"ctl\")";
  // Both the bare label Comment and the one with the operation text must carry the same five wire
  // names.
  EXPECT_NE(out.find("Comment[\"\"]" + names + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Comment[\"b += 3a, plus a when ctl\"]" + names + "\n"),
            std::string::npos)
      << out;
}

}  // namespace
