"""Counting the gates of a 10^6-gate OpenQASM program from Python, against the
command-line tool.

    PYTHONPATH=BUILD/python /usr/bin/python3 python/bench/count_qasm.py BUILD/bin/zemble-print

Writes the program to a temporary directory (removed afterwards), then takes
the best of several runs of each: `zemble-print --format gatecount FILE` as a
process, and zemble.read_file(FILE).gatecount_report() in this interpreter.
Prints both times and their ratio; both reports must be the same text.
"""
import os
import subprocess
import sys
import tempfile
import time

import zemble

GATES = 10 ** 6
QUBITS = 16
RUNS = 5


def program(gates, qubits):
    lines = ["OPENQASM 2.0;", 'include "qelib1.inc";', f"qreg q[{qubits}];"]
    kinds = ["h q[{a}];", "cx q[{a}],q[{b}];", "t q[{a}];", "rz(0.25) q[{a}];",
             "ccx q[{a}],q[{b}],q[{c}];", "tdg q[{b}];", "s q[{c}];", "x q[{a}];"]
    for i in range(gates):
        a = i % qubits
        lines.append(kinds[i % len(kinds)].format(a=a, b=(a + 1) % qubits, c=(a + 2) % qubits))
    return "\n".join(lines) + "\n"


def best(f):
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        out = f()
        times.append(time.perf_counter() - start)
    return min(times), out


def main():
    tool = sys.argv[1] if len(sys.argv) > 1 else "build/bin/zemble-print"
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "million.qasm")
        with open(path, "w") as f:
            f.write(program(GATES, QUBITS))
        cli, cli_out = best(lambda: subprocess.run(
            [tool, "--format", "gatecount", path], capture_output=True, text=True,
            check=True).stdout)
        py, py_out = best(lambda: zemble.read_file(path).gatecount_report())
    if py_out != cli_out:
        sys.exit("count_qasm: the reports differ")
    print(f"{GATES} gates on {QUBITS} qubits, best of {RUNS}")
    print(f"zemble-print --format gatecount: {cli:.3f} s")
    print(f"Python read_file + report:       {py:.3f} s")
    print(f"ratio Python / command line:     {py / cli:.2f}")


if __name__ == "__main__":
    main()
