"""Runs pytest on the Python package's tests for ctest: exit 77 (reported
as skipped) when the interpreter lacks pytest or numpy, and a failure when
no test was collected (pytest's exit status 5)."""

import importlib.util
import os
import sys

# Guarded: a process started by multiprocessing's spawn (a Dask worker of a
# test) imports this file again as its main module.
if __name__ == "__main__":
    # "--needs=matplotlib" names what one file needs beyond pytest and numpy.
    needs = ["pytest", "numpy"] + [m for a in sys.argv[1:] if a.startswith("--needs=")
                                    for m in a[len("--needs="):].split(",")]
    args = [a for a in sys.argv[1:] if not a.startswith("--needs=")]
    missing = [m for m in needs if importlib.util.find_spec(m) is None]
    if missing:
        print(f"Python tests skipped: {sys.executable} has no {', '.join(missing)} "
              f"(Debian: {' '.join('python3-' + m for m in missing)})")
        sys.exit(77)

    import pytest  # noqa: E402

    here = os.path.dirname(os.path.abspath(__file__))
    status = pytest.main(["-q", "-p", "no:cacheprovider", "--rootdir", here] + args)
    if status == pytest.ExitCode.NO_TESTS_COLLECTED:
        print("no test collected")
        sys.exit(1)
    sys.exit(int(status))
