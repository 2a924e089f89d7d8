"""The package under test and the command line to compare it with: the
build tree's (VUDEVIVA_PYTHON_DIR, VUDEVIVA_PRICE, which ctest sets), else
build/ at the top of the source tree."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_DIR = os.environ.get("VUDEVIVA_PYTHON_DIR", str(ROOT / "build" / "python"))
if PACKAGE_DIR not in sys.path:
    sys.path.insert(0, PACKAGE_DIR)
PRICE = os.environ.get("VUDEVIVA_PRICE", str(ROOT / "build" / "vudeviva-price"))


def _flag(key):
    return "--" + key.replace("_", "-")


def cli_arguments(settings):
    """The command line's arguments of a mapping of settings."""
    args = []
    for k, v in settings.items():
        if isinstance(v, (list, tuple)):
            v = ",".join(repr(float(x)) for x in v)
        args += [_flag(k), str(v)]
    return args


@pytest.fixture
def cli():
    """Runs vudeviva-price METHOD with settings in JSON; returns the document."""
    if not os.access(PRICE, os.X_OK):
        pytest.skip(f"no command line at {PRICE}")

    def run(method, **settings):
        out = subprocess.run([PRICE, method, "--format", "json", "-q"] + cli_arguments(settings),
                             capture_output=True, text=True, timeout=120)
        assert out.returncode in (0, 1), out.stderr
        return json.loads(out.stdout)

    return run
