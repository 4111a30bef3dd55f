import os
import subprocess

import pytest


def _env_dir(name):
    path = os.environ.get(name)
    if not path:
        raise RuntimeError(f"{name} is not set: run the tests through ctest")
    return path


@pytest.fixture
def run_program():
    """Runs a program of the build (an example, zemble-print) and gives its output."""

    def run(name, *args, stdin=None, binary=False):
        done = subprocess.run([os.path.join(_env_dir("ZEMBLE_BIN_DIR"), name), *args],
                              input=stdin, capture_output=True, text=not binary, check=True)
        return done.stdout

    return run


@pytest.fixture
def test_data():
    return _env_dir("ZEMBLE_TEST_DATA")
