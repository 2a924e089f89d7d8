"""vv.price_many: a book of request objects gives the documents of
vudeviva-price batch, line for line and bit for bit, on this machine's
worker processes and on a Dask cluster of two worker processes."""

import copy
import json
import os
import subprocess

import numpy as np
import pytest

import vudeviva as vv
from conftest import PACKAGE_DIR, PRICE

# The bridge to the command line's batch is built with the command line.
pytest.importorskip("vudeviva._book", reason="the package was built without the command line")

BOOK = [
    {"id": "put", "method": "loscb", "spot": 36, "strike": 40, "rate": 0.06, "dividend": 0,
     "maturity": 1, "dates": 11, "payoff": "PutBasket", "basis": "CanD1", "basis_dim": 4,
     "regressor_start": 11, "reps": 2, "paths": 500},
    {"id": 2, "method": "bama", "reps": 2, "paths": 500, "cells": 20},
    {"id": 3, "method": "brgl", "reps": 2, "paths": 100, "mesh-points": 20},
    {"id": 4, "method": "raq", "reps": 2, "paths": 500, "cells": 20, "generator": "TAUS"},
    {"id": 5, "method": "tsrob", "reps": 2, "paths": 500, "generator": "TAUS"},
    {"id": 6, "method": "qopt", "reps": 1, "paths": 500},
    {"id": 7, "method": "loscbh", "reps": 2, "paths": 500, "spot": 100, "greeks": True},
    {"id": 8, "method": "loscb", "reps": 2, "colour": "red"},
    {"id": 9, "method": "loscbn", "reps": 2, "paths": 500, "spot": np.array([90.0, 110.0])},
    {"id": 10, "method": "loscb", "reps": 2, "paths": 500, "spot": [-1, 100]},
    {"id": 11, "method": "tsrob", "reps": 2, "paths": 500, "greeks_policy": True,
     "greeks_paths": 2000},
]


def comparable(document):
    """Without the timings, and the tesselation directory (the package's
    copy of the shipped grids)."""
    doc = copy.deepcopy(document)
    for key in ("seconds", "ns_per_path_date"):
        doc.pop(key, None)
    doc.get("greeks", {}).pop("seconds", None)
    if "inputs" in doc:
        doc["inputs"]["method"].pop("tesselation_directory")
    return doc


@pytest.fixture(scope="module")
def batch(tmp_path_factory):
    """The documents of vudeviva-price batch on the book, as a file."""
    if not os.access(PRICE, os.X_OK):
        pytest.skip(f"no command line at {PRICE}")
    book = tmp_path_factory.mktemp("book") / "book.jsonl"
    book.write_text("".join(json.dumps(r, default=lambda a: a.tolist()) + "\n" for r in BOOK))
    out = subprocess.run([PRICE, "batch", str(book), "-q", "--jobs", "3"], capture_output=True,
                         text=True, timeout=300)
    assert out.returncode == 1, out.stderr  # errors among the requests
    return [comparable(json.loads(line)) for line in out.stdout.splitlines()]


def test_on_local_workers_the_batch_commands_documents(batch):
    for jobs in (None, 1):
        got = vv.price_many(BOOK, jobs=jobs)
        assert [comparable(d) for d in got] == batch
    assert [d["line"] for d in got] == list(range(1, len(BOOK) + 1))
    assert got[7]["error"] and "unknown key 'colour'" in got[7]["message"]
    assert got[9]["error"] and "#Error" in got[9]["message"]
    assert set(got[6]["greeks"]) >= {"delta", "gamma", "vega", "rho", "delta_se", "rho_se"}
    assert got[10]["greeks"]["policy"] and got[10]["greeks"]["paths"] == 2000
    # The package's own grids where a request names none.
    assert got[5]["inputs"]["method"]["tesselation_directory"] == vv.tesselation_directory()


def test_requests_as_json_texts_and_bad_arguments():
    text = json.dumps(BOOK[1])
    assert comparable(vv.price_many([text])[0]) == comparable(vv.price_many([BOOK[1]])[0])
    assert vv.price_many([]) == []
    with pytest.raises(TypeError, match=r"requests\[1\]"):
        vv.price_many([BOOK[1], 42])
    with pytest.raises(TypeError, match="no JSON form"):
        vv.price_many([{"method": "loscb", "spot": object()}])
    with pytest.raises(ValueError, match="jobs"):
        vv.price_many(BOOK[:1], jobs=-1)


# Tornado, under distributed, warns about its own event loop.
@pytest.mark.filterwarnings("ignore::DeprecationWarning")
def test_on_a_dask_cluster_the_batch_commands_documents(batch):
    distributed = pytest.importorskip("distributed")
    # The workers are fresh interpreters: they find the package as this one does.
    os.environ["PYTHONPATH"] = os.pathsep.join(
        p for p in (PACKAGE_DIR, os.environ.get("PYTHONPATH")) if p)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        got = vv.price_many(BOOK, client=client, threads=1)
        pids = client.run(os.getpid)
    assert len(set(pids.values())) == 2
    assert [comparable(d) for d in got] == batch
