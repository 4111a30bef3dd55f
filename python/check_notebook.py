#!/usr/bin/env python3
"""Runs a notebook of the examples with nbconvert and checks what it shows.

Usage: check_notebook.py NOTEBOOK

The notebook is executed in memory (nothing is written beside it) by a
python3 kernel that imports the module from PYTHONPATH. It must run without
an error, show an SVG drawing, and show the counts, probabilities and
samples that the tour promises. Exit status 77 (a skipped test) when
nbconvert or the kernel is not installed.
"""

import os
import sys
from ast import literal_eval

try:
    import nbformat
    from nbconvert.preprocessors import ExecutePreprocessor
    import ipykernel  # noqa: F401  (the kernel the notebook runs in)
except ImportError as missing:
    print(f"check_notebook: skipped, {missing.name} is not installed "
          "(Debian: python3-nbconvert python3-ipykernel)")
    sys.exit(77)


def texts(cell, kind):
    """The outputs of one kind (a MIME type, or 'stream') of a code cell."""
    found = []
    for out in cell.get("outputs", []):
        if kind == "stream" and out.get("output_type") == "stream":
            found.append(out.get("text", ""))
        elif kind in out.get("data", {}):
            found.append(out["data"][kind])
    return found


def main(path):
    # The kernel's debugger warns about frozen modules on every start; the
    # warning says nothing about the notebook.
    os.environ.setdefault("PYDEVD_DISABLE_FILE_VALIDATION", "1")
    nb = nbformat.read(path, as_version=4)
    ExecutePreprocessor(timeout=300, kernel_name="python3").preprocess(nb, {"metadata": {}})
    code = [c for c in nb.cells if c.cell_type == "code"]
    shown = "\n".join(t for c in code for t in texts(c, "text/plain") + texts(c, "stream"))
    svgs = [t for c in code for t in texts(c, "image/svg+xml")]
    problems = []
    if not any("<svg" in s and "</svg>" in s for s in svgs):
        problems.append("no SVG drawing among the outputs")
    values = []
    for c in code:
        for t in texts(c, "text/plain"):
            try:
                values.append(literal_eval(t))
            except (ValueError, SyntaxError):
                pass
    if 'QGate["H"](0)' not in shown:
        problems.append("the circuit is not printed as text")
    expected = [
        ({'H, arity 1': 1, 'not, arity 1, controls 1': 2}, "the counts of the circuit"),
        ({'T, arity 1': 10**20}, "the exact count of 10^20 calls"),
        ({"000": 0.5, "111": 0.5}, "the probabilities of the GHZ state"),
    ]
    for value, what in expected:
        if value not in values:
            problems.append(f"the outputs do not show {what}: {value}")
    if not any(isinstance(v, dict) and set(v) == {"000", "111"} and sum(v.values()) == 1000
               for v in values):
        problems.append("no 1000 samples of 000 and 111 among the outputs")
    for p in problems:
        print(f"check_notebook: {path}: {p}")
    if problems:
        print(shown)
        return 1
    print(f"check_notebook: {path}: ran, {len(svgs)} drawing(s), counts, probabilities "
          "and samples as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
