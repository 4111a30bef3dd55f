"""The README's Python example, run as a reader would run it: its code is the
block marked "python readme-example", run from a folder that holds
examples/grover.circuit, and what it prints is the block marked
"text readme-example-output". So the README cannot drift from the module."""
import os
import pathlib
import shutil
import subprocess
import sys

import zemble

SOURCE = pathlib.Path(__file__).resolve().parents[2]


def fenced_block(text, info):
    opening = "\n```" + info + "\n"
    at = text.find(opening)
    assert at >= 0, f"no ```{info} block in README.md"
    start = at + len(opening)
    closing = text.find("\n```\n", start - 1)
    assert closing >= 0, f"the ```{info} block is not closed"
    return text[start:closing + 1]


def test_python_example_prints_what_the_readme_shows(tmp_path):
    readme = (SOURCE / "README.md").read_text()
    program = fenced_block(readme, "python readme-example")
    expected = fenced_block(readme, "text readme-example-output")
    (tmp_path / "examples").mkdir()
    shutil.copy(SOURCE / "examples" / "grover.circuit", tmp_path / "examples")
    (tmp_path / "bell.py").write_text(program)
    # The module that these tests import, wherever the program runs.
    env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.abspath(zemble.__file__)))
    done = subprocess.run([sys.executable, "bell.py"], cwd=tmp_path, env=env,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout == expected
    assert (tmp_path / "program.pdf").read_bytes().startswith(b"%PDF-")
