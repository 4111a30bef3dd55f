#!/usr/bin/env python3
"""Runs a notebook of the examples with nbconvert and checks what it shows.

Usage: check_notebook.py NOTEBOOK

The notebook is executed in memory (nothing is written beside it) by a
python3 kernel that imports the module from PYTHONPATH. It must run without
an error, show an SVG drawing, and show the counts, probabilities and
samples that the tour promises. Exit status 77 (a skipped test) when
nbconvert or the kernel is not installed.
"""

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
    nb = nbformat.read(path, as_version=4)
    ExecutePreprocessor(timeout=300, kernel_name="python3").preprocess(nb, {"metadata": {}})
    code = [c for c in nb.cells if c.cell_type == "code"]
    shown = "\n".join(t for c in code for t in texts(c, "text/plain") + texts(c, "stream"))
    svgs = [t for c in code for t in texts(c, "image/svg+xml")]
    problems = []
    if not any("<svg" in s and "</svg>" in s for s in svgs):
        problems.append("no SVG drawing among the outputs")
    expected = [
        "QGate[\"H\"](0)",                                          # the circuit as text
        "{'\"H, arity 1\"': 1, '\"not, arity 1\", controls 1': 2}",  # its counts
        "{'\"T, arity 1\"': 100000000000000000000}",                # 10^20 calls, exactly
        "{'000': 0.5, '111': 0.5}",                                  # the GHZ state
    ]
    for text in expected:
        if text not in shown:
            problems.append(f"the outputs do not show {text}")
    samples = [t for c in code for t in texts(c, "text/plain") if t.startswith("{'000': ")]
    if not any(set(literal_eval(t)) == {"000", "111"} and sum(literal_eval(t).values()) == 1000
               for t in samples):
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
