"""Circuits read, written, counted and drawn."""
import os
import re
import tempfile
import xml.etree.ElementTree as ElementTree

import pytest

import zemble

SOURCE_DIR = os.path.join(os.path.dirname(__file__), "..", "..")

QASM = """OPENQASM 2.0;
include "qelib1.inc";
gate maj a, b, c { cx c, b; cx c, a; ccx a, b, c; }
qreg q[3];
creg m[3];
h q[0];
maj q[0], q[1], q[2];
maj q[2], q[1], q[0];
t q[1];
tdg q[1];
measure q -> m;
"""


def hierarchy(levels):
    """An ASCII document of 2**(16 * levels) H gates: each level calls the one below
    2**16 times."""
    sections = []
    for k in range(levels):
        body = ('QGate["H"](0)' if k == 0 else
                f'Subroutine(x65536)["l{k - 1}", shape "Q"] (0) -> (0)')
        sections.append(f'Subroutine: "l{k}"\nShape: "Q"\nControllable: yes\n'
                        f"Inputs: 0:Qbit\n{body}\nOutputs: 0:Qbit\n")
    main = (f'Inputs: 0:Qbit\nSubroutine(x65536)["l{levels - 1}", shape "Q"] (0) -> (0)\n'
            "Outputs: 0:Qbit\n")
    return main + "\n" + "\n".join(sections)


def test_qasm_text_is_read_and_counted():
    c = zemble.read_qasm(QASM)
    assert c.gate_counts() == {
        'H, arity 1': 1, 'T, arity 1': 1, 'T*, arity 1': 1,
        'not, arity 1, controls 1': 4, 'not, arity 1, controls 2': 2, 'Meas': 3}
    assert c.gate_counts(aggregated=False)["Subroutine: maj, shape "] == 2
    assert c.total_gates() == 12
    assert c.peak_wires() == 3
    assert (c.depth(), c.t_depth(), c.depth("H")) == (9, 2, 1)


def test_a_program_counts_its_statements():
    # h, measure, x on the measured qubit, reset: 4 statements; making the
    # qubit anew from its bit (CInit0, CNot, Prep) and the reset's Discard
    # are bookkeeping, counted apart and taking no layer.
    c = zemble.read_qasm('OPENQASM 2.0;\ninclude "qelib1.inc";\nqreg q[1];\ncreg b[1];\n'
                         "h q[0];\nmeasure q[0] -> b[0];\nx q[0];\nreset q[0];\n")
    assert c.total_gates() == 4
    assert c.gate_counts()['Prep'] == 1 and c.gate_counts()['Discard'] == 1
    assert c.depth() == 4


def test_a_2_to_the_64_gate_hierarchy_counts_as_exact_python_ints():
    c = zemble.read_ascii(hierarchy(4))
    assert c.gate_counts() == {'H, arity 1': 2 ** 64}
    assert type(c.total_gates()) is int and c.total_gates() == 2 ** 64
    assert c.depth() == 2 ** 64
    # Past any fixed width: 2^160 gates.
    assert zemble.read_ascii(hierarchy(10)).total_gates() == 2 ** 160


def test_the_same_hierarchy_built_in_python():
    def h(b, q):
        b.hadamard(q)
        return q

    def level(k):
        return lambda b, q: b.box(f"l{k}", level(k - 1) if k else h, q, repetitions=2 ** 16)

    c = zemble.circuit(level(3), zemble.qubit)
    assert c.gate_counts() == {'H, arity 1': 2 ** 64}
    assert zemble.read_ascii(c.ascii()).ascii() == c.ascii()


def test_ascii_and_qasm_round_trip_through_text_and_files():
    c = zemble.read_qasm(QASM)
    assert zemble.read_ascii(c.ascii()) == c
    with tempfile.TemporaryDirectory() as d:
        c.write_ascii(os.path.join(d, "c.txt"))
        c.write_qasm(os.path.join(d, "c.qasm"))
        assert zemble.read_file(os.path.join(d, "c.txt")) == c
        back = zemble.read_file(os.path.join(d, "c.qasm"))
        assert back.gate_counts() == c.gate_counts()
        assert back.qasm() == c.qasm()


@pytest.mark.parametrize("path", ["tests/data/qasm/definitions.qasm",
                                  "tests/data/qasm/qft3.qasm", "examples/grover.circuit"])
@pytest.mark.parametrize("output,keyword", [
    (zemble.Circuit.ascii, "ascii"),
    (zemble.Circuit.gatecount_report, "gatecount"), (zemble.Circuit.depth_report, "depth")])
def test_files_read_and_print_as_zemble_print_does(run_program, path, output, keyword):
    path = os.path.join(SOURCE_DIR, path)
    assert output(zemble.read_file(path)) == run_program("zemble-print", "--format", keyword, path)


def check_svg(data):
    root = ElementTree.fromstring(data)
    assert root.tag.endswith("svg")
    return root


@pytest.mark.parametrize("draw,check", [
    (lambda c: c.svg(), check_svg),
    (lambda c: c.svg(fold=2), check_svg),
    (lambda c: c.pdf(), lambda b: b.startswith(b"%PDF-") and b.rstrip().endswith(b"%%EOF")),
    (lambda c: c.pdf(fold="auto"), lambda b: b.startswith(b"%PDF-")),
    (lambda c: c.ps(fold=3), lambda b: b.startswith(b"%!PS-Adobe-3.0\n")),
    (lambda c: c.eps(), lambda b: b.startswith(b"%!PS-Adobe-3.0 EPSF-3.0\n")),
])
def test_drawings_are_documents(draw, check):
    data = draw(zemble.read_qasm(QASM))
    assert type(data) is bytes
    assert check(data)


def test_folding_makes_more_pages_and_notebooks_get_the_svg():
    c = zemble.read_qasm(QASM)
    unfolded = check_svg(c.svg())
    folded = check_svg(c.svg(fold=2))
    assert len(folded.findall(".//{*}g")) > len(unfolded.findall(".//{*}g"))
    assert c._repr_svg_() == c.svg().decode()
    pages = re.compile(rb"/Type /Page\b(?!s)")
    assert len(pages.findall(c.pdf(fold=2))) > len(pages.findall(c.pdf())) == 2


def test_drawings_go_to_files_by_suffix():
    c = zemble.read_qasm(QASM)
    with tempfile.TemporaryDirectory() as d:
        for suffix, data in [("svg", c.svg()), ("pdf", c.pdf()), ("ps", c.ps())]:
            path = os.path.join(d, "c." + suffix)
            c.draw(path)
            with open(path, "rb") as f:
                assert f.read() == data
        c.draw(os.path.join(d, "picture"), format="svg", fold=2)
        with open(os.path.join(d, "picture"), "rb") as f:
            assert f.read() == c.svg(fold=2)


@pytest.mark.parametrize("sizes,options", [
    ({"style": "paper"}, ["--style", "paper"]),
    ({"font_size": 8, "gate_width": 20}, ["--font-size", "8", "--gate-width", "20"]),
    ({"style": "paper", "scale": 1.5}, ["--style", "paper", "--scale", "1.5"]),
])
@pytest.mark.parametrize("keyword", ["svg", "ps", "eps"])
def test_drawings_take_the_sizes_zemble_print_takes(run_program, sizes, options, keyword):
    path = os.path.join(SOURCE_DIR, "tests/data/qasm/qft3.qasm")
    c = zemble.read_file(path)
    sized = getattr(c, keyword)(**sizes)
    assert sized != getattr(c, keyword)()
    assert sized.decode() == run_program("zemble-print", "--format", keyword, *options, path)
    with tempfile.TemporaryDirectory() as d:
        c.draw(os.path.join(d, "c." + keyword), **sizes)
        with open(os.path.join(d, "c." + keyword), "rb") as f:
            assert f.read() == sized


def test_terminal_diagram(run_program, test_data, monkeypatch):
    path = os.path.join(test_data, "diagram_every_kind.circuit")
    c = zemble.read_file(path)
    monkeypatch.setenv("COLUMNS", "80")
    assert c.diagram(width=80) == run_program("zemble-print", "--format", "diagram", path)
    for ascii_art, golden in [(False, "diagram_every_kind.txt"),
                              (True, "diagram_every_kind_ascii.txt")]:
        with open(os.path.join(test_data, golden), encoding="utf-8") as f:
            assert c.diagram(width=1000, ascii_art=ascii_art) == f.read()


@pytest.mark.parametrize("action,message", [
    (lambda: zemble.read_ascii("Inputs: 0:Qbit\nQGate[H](0)\n", "doc.txt"), "^doc.txt:2: expected"),
    (lambda: zemble.read_qasm("OPENQASM 2.0;\nqreg q[1];\nh q[3];\n", "p.qasm"), "^p.qasm:3:"),
    (lambda: zemble.read_file("/nonexistent/c.qasm"), "^/nonexistent/c.qasm: cannot open"),
    (lambda: zemble.read_file("/dev/zero"), "^/dev/zero: cannot read: not a regular file"),
    (lambda: zemble.read_qasm("OPENQASM 2.0;\nqreg q[1];\nU(0/0,0,0) q[0];\n", "p.qasm"),
     "^p.qasm:3:4: division by zero$"),
    (lambda: zemble.read_qasm("OPENQASM 2.0;\nqreg q[1];\nU(ln(0),0,0) q[0];\n", "p.qasm"),
     "^p.qasm:3:3: logarithm of zero$"),
    (lambda: zemble.read_file(__file__, format="quil"), "unknown input format"),
    (lambda: zemble.read_ascii("Inputs: 0:Cbit\nCNot(0)\nOutputs: 0:Cbit\n").qasm(), "classical not has no OpenQASM 2 form"),
    (lambda: zemble.read_qasm(QASM).svg(fold=0), "fold is a number of columns"),
    (lambda: zemble.read_qasm(QASM).draw("/tmp/no-suffix"), "has no suffix"),
    (lambda: zemble.read_qasm(QASM).draw("c.gif"), "unknown drawing format"),
    (lambda: zemble.read_qasm(QASM).pdf(style="poster"), r'unknown style "poster" \(default or paper\)'),
    (lambda: zemble.read_qasm(QASM).svg(font_size=0), "font size"),
    (lambda: zemble.read_qasm(QASM).ps(scale=-2), "scale"),
    (lambda: zemble.read_ascii('Inputs: none\nSubroutine["f", shape ""] () -> ()\n'
                               "Outputs: none\n").gate_counts(), "f"),
])
def test_errors_are_exceptions_with_the_library_message(action, message):
    with pytest.raises(zemble.Error, match=message):
        action()


def test_count_ops_t_count_and_summary(run_program):
    import json
    q = zemble.read_qasm(QASM)
    # Through the two calls of maj: the gates of its body, by OpenQASM name.
    assert q.count_ops() == {"cx": 4, "measure": 3, "ccx": 2, "h": 1, "t": 1, "tdg": 1}
    assert list(q.count_ops()) == ["cx", "measure", "ccx", "h", "t", "tdg"]
    assert q.t_count() == 2 * 7 + 2
    s = q.summary()
    assert (s["qubits"], s["reprepared_wires"], s["measurements"], s["openqasm"]) == (3, 0, 3, True)
    assert (s["clifford"], s["non_clifford"], s["outside_clifford_t"]) == (5, 4, 0)
    # The same numbers as zemble-print's JSON.
    assert json.loads(run_program("zemble-print", "--format", "summary-json", stdin=QASM)) == s
    assert q.summary_text() == run_program("zemble-print", "--format", "summary", stdin=QASM)

    # A circuit built here: the gates' own names; counts beyond 2**64 stay exact.
    def f(b, q):
        b.controlled([q[0], q[1]], lambda: b.box("t", lambda b, x: b.gate_T(x), q[2],
                                                   repetitions=2**70))
        return q

    c = zemble.circuit(f, [zemble.qubit] * 3)
    assert c.count_ops() == {"T, controls 2": 2**70}
    assert c.t_count() == 0 and c.summary()["outside_clifford_t"] == 2**70
    assert c.summary()["wires"] == 3 and "qubits" not in c.summary()


def test_qasm3_is_read_by_its_version_line_and_written_back():
    # Loops of 10^10 around a controlled, inverted call: counted without expanding.
    text = ('OPENQASM 3.0;\ninclude "stdgates.inc";\nqubit[2] q;\n'
            "gate g a { h a; t a; }\n"
            "for uint i in [1:100000] { for uint j in [1:100000] { ctrl @ inv @ g q[0], q[1]; } }\n")
    c = zemble.read_qasm(text)
    assert c.total_gates() == 2 * 10**10
    assert c.depth() == 2 * 10**10
    again = zemble.read_qasm3(c.qasm3())
    assert again.gate_counts() == c.gate_counts()
    assert again.depth() == c.depth()
    with pytest.raises(zemble.Error, match="t.qasm:2:1: a while loop"):
        zemble.read_qasm3("qubit q;\nwhile (true) { x q; }\n", "t.qasm")


@pytest.mark.parametrize("action", [
    lambda c, p: c.draw(p + "\0.svg"),
    lambda c, p: c.write_ascii(p + "\0.txt"),
    lambda c, p: c.write_qasm(p + "\0.qasm"),
    lambda c, p: zemble.read_file(p + "\0.qasm"),
])
def test_paths_with_a_nul_are_refused_and_nothing_is_written(action, tmp_path):
    # The system would end the path at the NUL and write "evil" instead.
    c = zemble.read_qasm(QASM)
    with pytest.raises(ValueError, match="NUL"):
        action(c, str(tmp_path / "evil"))
    assert list(tmp_path.iterdir()) == []
