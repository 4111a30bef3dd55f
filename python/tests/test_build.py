"""Circuits built from Python functions."""
import math

import pytest

import zemble


# The circuits of examples/adder.hpp and examples/qft.hpp, written in Python.
def majority(b, t):
    c, x, a = t
    b.qnot_at(x, a)
    b.qnot_at(c, a)
    b.qnot_at(a, [c, x])
    return t


def unmajority(b, t):
    c, x, a = t
    b.qnot_at(a, [c, x])
    b.qnot_at(c, a)
    b.qnot_at(x, c)
    return t


def add(b, regs):
    a, x = regs

    def body(carry):
        for i in range(len(a)):
            b.box("MAJ", majority, (carry if i == 0 else a[i - 1], x[i], a[i]))
        for i in reversed(range(len(a))):
            b.box("UMA", unmajority, (carry if i == 0 else a[i - 1], x[i], a[i]))

    b.with_ancilla(body)
    return regs


def adder_program(b, a, x, ctl):
    names = ("a", "b", "ctl")
    b.label((a, x, ctl), names)
    regs = b.box("add", add, (a, x))
    regs = b.box("add", add, regs, repetitions=3)
    regs = b.box("add", add, regs, inverse=True)
    regs = b.controlled(ctl, lambda: b.box("add", add, regs))
    b.comment_with_label("b += 3a, plus a when ctl", (regs[0], regs[1], ctl), names)
    return regs[0], regs[1], ctl


def qft(b, q):
    n = len(q)
    for i in range(n):
        b.hadamard(q[i])
        for j in range(i + 1, n):
            b.phase_2pi_over(q[i], math.pow(2.0, j - i + 1), q[j])
    for i in range(n // 2):
        b.swap(q[i], q[n - 1 - i])
    return q


def adder_circuit(n):
    return zemble.circuit(adder_program, [zemble.qubit] * n, [zemble.qubit] * n, zemble.qubit)


@pytest.mark.parametrize("example,args,circuit,output", [
    ("adder", [], lambda: adder_circuit(3), zemble.Circuit.ascii),
    ("adder", ["4"], lambda: adder_circuit(4), zemble.Circuit.ascii),
    ("adder", ["--format", "gatecount"], lambda: adder_circuit(3),
     zemble.Circuit.gatecount_report),
    ("qft", ["5"], lambda: zemble.circuit(qft, [zemble.qubit] * 5), zemble.Circuit.ascii),
])
def test_python_circuit_prints_as_the_cpp_example(run_program, example, args, circuit, output):
    assert output(circuit()) == run_program(example, *args)


def test_python_circuits_are_drawn_with_their_wire_labels(run_program):
    ps = adder_circuit(3).ps().decode()
    assert ps == run_program("adder", "--format", "ps")
    for name in ("a[0]", "a[2]", "b[1]", "ctl"):
        assert f"({name})" in ps


def test_gates_controls_measurement_and_bits():
    def f(b, q, r, c):
        b.hadamard(q)
        b.qnot_at(r, [q, zemble.controls_equal(c, False)])
        b.gate_T(q, zemble.controls_equal([r], [False]))
        b.rotation_z(r, 0.25)
        b.named_gate("U", [q, r], inverse=True)
        m = b.measure(q)
        b.cnot(c, m)
        a = b.qinit(True)
        b.qterm(True, a)
        b.controlled(False, lambda: b.hadamard(r))  # never holds: nothing emitted
        return b.measure((r, c)), m

    c = zemble.circuit(f, zemble.qubit, zemble.qubit, zemble.bit)
    assert c.ascii() == (
        "Inputs: 0:Qbit, 1:Qbit, 2:Cbit\n"
        'QGate["H"](0)\n'
        'QGate["not"](1) with controls=[+0, -2c]\n'
        'QGate["T"](0) with controls=[-1]\n'
        'QRot["Rz(%)",0.25](1)\n'
        'QGate["U"]*(0,1)\n'
        "QMeas(0)\n"
        "CNot(2) with controls=[+0c]\n"
        "QInit1(3)\n"
        "QTerm1(3)\n"
        "QMeas(1)\n"
        "Outputs: 0:Cbit, 1:Cbit, 2:Cbit\n\n")


def test_boxes_keep_the_shapes_of_python_data():
    def pairs(b, xs):
        for q, c in xs:
            b.hadamard(q, c)
        return xs

    def f(b, xs):
        return b.box("pairs", pairs, xs)

    c = zemble.circuit(f, [(zemble.qubit, zemble.bit)] * 2)
    assert c.subroutines == [("pairs", "[(Q,C),(Q,C)]")]
    assert c.inputs == [(0, "Qbit"), (1, "Cbit"), (2, "Qbit"), (3, "Cbit")]


def test_controlled_repeated_and_inverted_calls_are_counted_exactly():
    def rot(b, q):
        b.gate_T(q)
        return q

    def f(b, q, ctl):
        q = b.box("rot", rot, q, repetitions=5)
        b.controlled(ctl, lambda: b.box("rot", rot, q, inverse=True))
        b.controlled(zemble.controls_equal(ctl, False), lambda: b.gate_S(q))
        return q, ctl

    c = zemble.circuit(f, zemble.qubit, zemble.qubit)
    assert c.gate_counts() == {
        'T, arity 1': 5, 'T*, arity 1, controls 1': 1, 'S, arity 1 controls 0+1': 1}
    assert c.gate_counts(aggregated=False) == {
        'S, arity 1 controls 0+1': 1, "Subroutine: rot, shape Q": 5,
        "Subroutine*, controls 1: rot, shape Q": 1}


def misuse_after_end(b, q):
    misuse_after_end.kept = (b, q)
    return q


@pytest.mark.parametrize("body,message", [
    (lambda b, q, r: b.qnot_at(q, q), "wire 0"),
    (lambda b, q, r: b.swap(q, q), "wire 0"),
    (lambda b, q, r: b.hadamard(zemble.qubit), "shape"),
    (lambda b, q, r: (b.qdiscard(q), b.hadamard(q)), "has ended"),
    (lambda b, q, r: b.box("m", lambda s, x: s.measure(x), q, repetitions=-1),
     "repet"),
    (lambda b, q, r: b.controlled(r, lambda: b.box("m", lambda s, x: s.measure(x), q)),
     "cannot carry controls"),
    (lambda b, q, r: b.box("leak", lambda s, x: s.qnot_at(x, r), q), "enclosing"),
    (lambda b, q, r: b.box("outer", lambda s, x: b.hadamard(x), q), "waiting for a box body"),
    (lambda b, q, r: b.box("f", lambda s, x: x, q, controllable="sometimes"), "AllCtl"),
    (lambda b, q, r: b.qinit([True, zemble.qubit]), "every leaf a bool"),
    (lambda b, q, r: b.label((q, r, q), ("a", "b")), "tuple of 3 components"),
    (lambda b, q, r: b.dynamic_lift(b.measure(q)), "reading the value of wire 0"),
])
def test_misuse_raises_the_library_error(body, message):
    with pytest.raises(zemble.Error, match=message) as info:
        zemble.circuit(body, zemble.qubit, zemble.qubit)
    assert type(info.value) is zemble.Error


@pytest.mark.parametrize("count", [True, 1.0, "2"])
def test_repetitions_must_be_a_whole_number(count):
    with pytest.raises(TypeError, match="repetitions is a whole number"):
        zemble.circuit(lambda b, q: b.box("f", lambda s, x: x, q, repetitions=count),
                       zemble.qubit)


def test_handles_and_builders_outlive_their_circuit_only_as_errors():
    zemble.circuit(misuse_after_end, zemble.qubit)
    b, q = misuse_after_end.kept
    with pytest.raises(zemble.Error, match="builder has ended"):
        b.hadamard(q)
    # A handle of an ended circuit, and one of another circuit still running.
    with pytest.raises(zemble.Error, match="circuit that has ended"):
        zemble.circuit(lambda b2, r: b2.qnot_at(r, q), zemble.qubit)

    def outer(b, x):
        zemble.circuit(lambda b2, y: b2.qnot_at(y, x), zemble.qubit)

    with pytest.raises(zemble.Error, match="belongs to another circuit"):
        zemble.circuit(outer, zemble.qubit)


def test_python_errors_pass_through_unchanged():
    def f(b, q):
        b.hadamard(q)
        raise ValueError("from the circuit function")

    with pytest.raises(ValueError, match="from the circuit function"):
        zemble.circuit(f, zemble.qubit)
    with pytest.raises(TypeError, match="found int"):
        zemble.circuit(lambda b, q: 3, zemble.qubit)
    with pytest.raises(TypeError):
        zemble.circuit(lambda b, q: b.hadamard(q, controls=1.5), zemble.qubit)


def test_deeply_nested_data_is_refused_not_recursed_into():
    shape = zemble.qubit
    for _ in range(100000):
        shape = [shape]
    with pytest.raises(zemble.Error, match="nested deeper"):
        zemble.circuit(lambda b, x: x, shape)
