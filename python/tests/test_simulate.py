"""Simulation: probabilities, sampled counts, marginals and state vectors."""
import signal

import numpy
import pytest

import zemble


def bell(b, a, c):
    b.hadamard(a)
    b.qnot_at(c, a)
    return a, c


def teleport_bit(b, a, c):
    """Measures a superposition half way and uses the bit as a control."""
    b.hadamard(a)
    m = b.measure(a)
    b.qnot_at(c, m)
    return m, c


def test_probabilities_of_the_final_state():
    c = zemble.circuit(bell, zemble.qubit, zemble.qubit)
    assert c.probabilities() == pytest.approx({"00": 0.5, "11": 0.5})
    rotated = zemble.circuit(lambda b, q: b.rotation_y(q, 2 * 0.5235987755982988),
                             zemble.qubit)
    assert rotated.probabilities() == pytest.approx({"0": 0.75, "1": 0.25})


@pytest.mark.parametrize("inputs,expected", [
    ([False, False], {"00": 1.0}),
    ([True, False], {"11": 1.0}),
    ([True, True], {"01": 1.0}),
])
def test_inputs_are_basis_states_in_wire_order(inputs, expected):
    c = zemble.circuit(lambda b, a, t: (b.qnot_at(t, a), (a, t))[1], zemble.qubit, zemble.qubit)
    assert c.probabilities(inputs=inputs) == pytest.approx(expected)


def test_counts_are_sampled_and_reproducible_with_the_seed():
    c = zemble.circuit(bell, zemble.qubit, zemble.qubit)
    counts = c.counts(1000, seed=7)
    assert counts == c.counts(1000, seed=7)
    assert set(counts) == {"00", "11"} and sum(counts.values()) == 1000
    assert abs(counts["00"] - 500) < 80  # 5 standard deviations
    assert c.counts(0) == {}


def test_measurement_during_the_run_follows_both_outcomes():
    # As in C++: both outcomes of the measurement, each with its probability,
    # whatever the seed.
    # The outputs are a bit and a qubit: outcomes list the bit, as in C++.
    c = zemble.circuit(teleport_bit, zemble.qubit, zemble.qubit)
    for s in range(3):
        assert c.probabilities(seed=s) == pytest.approx({"0": 0.5, "1": 0.5})
        assert c.marginal_probabilities([0, 1], seed=s) == pytest.approx({"00": 0.5, "11": 0.5})
    counts = c.counts(400, seed=3)
    assert set(counts) == {"0", "1"} and abs(counts["0"] - 200) < 60


def test_outcomes_list_the_highest_wire_first():
    # x on wire 0 of three qubits: "001", as zemble-sim and C++ write it.
    c = zemble.circuit(lambda b, a, t, u: (b.gate_X(a), (a, t, u))[1],
                       zemble.qubit, zemble.qubit, zemble.qubit)
    assert c.probabilities() == {"001": 1.0}
    assert c.counts(5) == {"001": 5}
    assert c.marginal_probabilities([0, 2]) == {"01": 1.0}


ASCII_PROGRAM = ("Inputs: 0:Qbit, 1:Qbit, 2:Qbit\n"
                 "QGate[\"H\"](0)\n"
                 "QGate[\"not\"](1) with controls=[+0]\n"
                 "QGate[\"not\"](2)\n"
                 "QMeas(0)\nQMeas(1)\nQMeas(2)\n"
                 "Outputs: 0:Cbit, 1:Cbit, 2:Cbit\n")
QASM_PROGRAM = ('OPENQASM 2.0;\ninclude "qelib1.inc";\nqreg q[3];\ncreg c[3];\n'
                'h q[0];\ncx q[0],q[1];\nx q[2];\nmeasure q -> c;\n')


@pytest.mark.parametrize("text,read", [
    (ASCII_PROGRAM, zemble.read_ascii),
    (QASM_PROGRAM, zemble.read_qasm),
])
def test_python_and_zemble_sim_print_the_same_outcomes(run_program, text, read):
    printed = {}
    for line in run_program("zemble-sim", stdin=text).splitlines():
        outcome, p = line.rsplit(" ", 1)
        printed[outcome] = float(p)
    assert printed == {"100": 0.5, "111": 0.5}
    assert read(text).probabilities() == printed


def test_registers_are_grouped_as_zemble_sim_groups_them(run_program):
    text = ('OPENQASM 2.0;\ninclude "qelib1.inc";\nqreg q[3];\ncreg a[2];\ncreg b[1];\n'
            'x q[0];\nh q[2];\nmeasure q[2] -> b[0];\nmeasure q[0] -> a[1];\n')
    printed = {}
    for line in run_program("zemble-sim", stdin=text).splitlines():
        outcome, p = line.rsplit(" ", 1)
        printed[outcome] = float(p)
    assert printed == {"0 10": 0.5, "1 10": 0.5}
    assert zemble.read_qasm(text).probabilities() == printed
    assert set(zemble.read_qasm(text).counts(20)) <= set(printed)


@pytest.mark.parametrize("method", ["auto", "statevector", "stabilizer"])
def test_methods_agree_on_a_clifford_circuit(method):
    c = zemble.circuit(bell, zemble.qubit, zemble.qubit)
    assert c.probabilities(method=method) == pytest.approx({"00": 0.5, "11": 0.5})


def test_wide_clifford_circuits_run_on_the_stabilizer():
    def ghz(b, *q):
        b.hadamard(q[0])
        for a, t in zip(q, q[1:]):
            b.qnot_at(t, a)
        return q
    c = zemble.circuit(ghz, *[zemble.qubit] * 100)
    assert c.probabilities() == {"0" * 100: 0.5, "1" * 100: 0.5}
    with pytest.raises(zemble.Error, match="100 qubits alive at once would need"):
        c.probabilities(method="statevector")


def test_the_qubit_limit_and_the_method_are_checked():
    c = zemble.circuit(lambda b, *q: [b.gate_T(b.hadamard(x)) for x in q], *[zemble.qubit] * 6)
    with pytest.raises(zemble.Error, match="^state-vector simulation: 6 qubits alive at once "
                       r"would need 1 KiB of memory for their state; the limit is 5 qubits "
                       r"\(512 bytes\)$"):
        c.probabilities(max_qubits=5)
    with pytest.raises(zemble.Error, match='the gate "T" is not a Clifford gate'):
        c.probabilities(method="stabilizer")
    with pytest.raises(zemble.Error, match='unknown method "fast"'):
        c.probabilities(method="fast")


def test_the_state_vector_is_a_numpy_array_indexed_by_ascending_wires():
    # Wire 0 in |+>, wire 1 flipped: amplitudes at indices 2 (wire 1 only)
    # and 3 (both), wire 0 the least significant bit.
    c = zemble.circuit(lambda b, x, y: (b.hadamard(x), b.gate_X(y), (x, y))[2],
                       zemble.qubit, zemble.qubit)
    v = c.state_vector()
    assert isinstance(v, numpy.ndarray) and v.dtype == numpy.complex128
    assert numpy.allclose(v, [0, 0, 2 ** -0.5, 2 ** -0.5])


@pytest.mark.parametrize("action,message", [
    (lambda c: c.probabilities(inputs=[True]), "2 inputs, 1 values"),
    (lambda c: c.counts(-1), "shots"),
    (lambda c: zemble.circuit(lambda b, q: b.named_gate("mystery", [q]), zemble.qubit)
     .probabilities(), "mystery"),
    (lambda c: zemble.circuit(lambda b, q: b.qterm(False, b.hadamard(q)), zemble.qubit)
     .probabilities(), "wire 0"),
])
def test_simulation_errors(action, message):
    with pytest.raises(zemble.Error, match=message):
        action(zemble.circuit(bell, zemble.qubit, zemble.qubit))


def test_ctrl_c_stops_a_long_simulation():
    # Forty million runs of a two-gate body: seconds of work. A real signal
    # arrives after a fifth of a second, and its handler raises
    # KeyboardInterrupt as Ctrl-C's does.
    c = zemble.read_qasm('OPENQASM 3.0;\ninclude "stdgates.inc";\nqubit[1] q;\n'
                         'for uint i in [1:40000000] { h q[0]; t q[0]; }\n')
    old = signal.signal(signal.SIGALRM, signal.default_int_handler)
    finished = False
    signal.setitimer(signal.ITIMER_REAL, 0.2)
    try:
        c.probabilities()
        # Python runs signal handlers only at calls and loops: had the call
        # ignored the signal, this line would still run.
        finished = True
    except KeyboardInterrupt:
        pass
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert not finished
