"""A book of requests at once: on this machine's cores, or on the workers of
a Dask cluster.

The requests are the objects of a ``vudeviva-price batch`` line: mappings
whose keys are the command line's option names (``"spot"``, ``"vol"``,
``"reps"``, ``"basis_dim"`` or ``"basis-dim"``, ``"greeks"``,
``"greeks_policy"``, ...) with ``"method"`` and an ``"id"`` echoed back. The results are the batch's own
documents, the same bits wherever they are priced: each request is priced
in a process freshly forked for it or for a run of requests, and every
generator but TAUS restarts its stream with each request (a TAUS request
gets a process of its own).
"""

from __future__ import annotations

import json
import numbers
from typing import Any, Dict, Iterable, List, Mapping, Optional, Union

import numpy as np

from . import _pricing
from ._request import tesselation_directory

Request_Object = Union[Mapping[str, Any], str]


def _plain(value: Any) -> Any:
    """numpy values as JSON takes them."""
    if isinstance(value, np.ndarray):
        return value.tolist()
    if isinstance(value, np.generic):
        return value.item()
    raise TypeError(f"a request value of type {type(value).__name__} has no JSON form")


def _line(request: Request_Object, k: int) -> str:
    if isinstance(request, str):
        text = request.strip()
        if "\n" in text or "\r" in text:
            raise ValueError(f"requests[{k}]: a JSON text on one line is expected")
        return text
    if not isinstance(request, Mapping):
        raise TypeError(f"requests[{k}]: a mapping or a JSON text is expected, "
                        f"not {type(request).__name__}")
    return json.dumps(dict(request), default=_plain, allow_nan=False)


def _arguments(jobs: int, threads: int) -> List[str]:
    # The package's own grids for the requests that name no directory.
    return ["--jobs", str(jobs), "--threads", str(threads), "--tess-dir", tesselation_directory()]


def _book():
    try:
        from . import _book as book
    except ImportError as e:  # a build without the command line
        raise RuntimeError("price_many needs the command line's batch, which this build of "
                           "the package lacks (built with VUDEVIVA_CLI=OFF)") from e
    return book


def _run(lines: List[str], jobs: int, threads: int, progress: bool) -> List[Dict[str, Any]]:
    book = _book()
    with _pricing._LOCK:
        status, out, err = book.run_batch(lines, _arguments(jobs, threads), progress)
    if status == 130:
        raise KeyboardInterrupt("price_many: interrupted")
    if status == 2 or len(out) != len(lines):
        raise ValueError(err.strip() or "price_many: the batch gave no result")
    return [json.loads(text) for text in out]


def _price_one(line: str, threads: int) -> Dict[str, Any]:
    """One request on a Dask worker: a batch of one line, in a process of its own."""
    return _run([line], 1, threads, False)[0]


def price_many(requests: Iterable[Request_Object], client: Any = None, *,
               jobs: Optional[int] = None, threads: Optional[int] = None,
               progress: bool = False) -> List[Dict[str, Any]]:
    """Prices every request; returns their documents in the order given.

    Each document is what ``vudeviva-price batch`` prints for the request
    as a line of its file: ``id``, ``line`` (its place, from 1), then the
    ``--format json`` document (with ``greeks`` when asked for), or for a
    request that cannot be read ``error: True`` and the ``message`` saying
    why. A failed request does not stop the others.

    Without ``client``, the requests run ``jobs`` at a time (default: one
    per core) in worker processes of this machine, each pricing with
    ``threads`` threads (default: the cores shared among the workers).
    With a ``dask.distributed.Client``, each request is a task on the
    cluster's workers, priced in a process of its own with ``threads``
    threads (default: the worker machine's ``VUDEVIVA_THREADS``, else every
    processor; start one single-threaded Dask worker per machine, or set
    ``VUDEVIVA_THREADS`` on the workers).
    """
    lines = [_line(r, k) for k, r in enumerate(requests)]
    for name, value in (("jobs", jobs), ("threads", threads)):
        if value is not None and (not isinstance(value, numbers.Integral) or value < 0
                                  or isinstance(value, bool)):
            raise ValueError(f"{name}: a count of 0 or more is expected, not {value!r}")
    if not lines:
        return []
    if client is None:
        return _run(lines, int(jobs or 0), int(threads or 0), progress)
    futures = client.map(_price_one, lines, [int(threads or 0)] * len(lines), pure=False)
    documents = client.gather(futures)
    for k, doc in enumerate(documents):
        doc["line"] = k + 1
    return documents
