"""Simulation on the state vector: probabilities and sampled counts."""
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
    ([True, True], {"10": 1.0}),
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
    c = zemble.circuit(teleport_bit, zemble.qubit, zemble.qubit)
    for s in range(3):
        assert c.probabilities(seed=s) == pytest.approx({"00": 0.5, "11": 0.5})
    counts = c.counts(400, seed=3)
    assert set(counts) == {"00", "11"} and abs(counts["00"] - 200) < 60


def test_outcomes_list_the_output_wires_in_ascending_order():
    # Wire 0 is 1 and wire 1 is 0: the first character is wire 0.
    c = zemble.circuit(lambda b, a, t: (b.gate_X(a), (a, t))[1], zemble.qubit, zemble.qubit)
    assert c.probabilities() == pytest.approx({"10": 1.0})
    assert c.counts(5) == {"10": 5}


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
