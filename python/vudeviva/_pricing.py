"""Pricing: the model and option records, the results and their statistics,
one method or several, errors and warnings."""

from __future__ import annotations

import math
import threading
import warnings
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core, _progress
from ._request import (Request, Vector, _correlation, _number,
                       _numbers, _integer, _per_asset, _text, build, merge,
                       method_names)

# The library takes one request at a time per process: every call into it,
# from whichever Python thread, holds this lock. The pricing itself runs
# with the GIL released, so other Python threads go on meanwhile.
_LOCK = threading.Lock()
# The thread count the user set (0: the library's default), restored after
# a request that names its own.
_threads = 0


class PricingError(Exception):
    """A pricing whose message holds an ``#Error`` (its prices are 0), or
    whose price is not a finite number. ``message`` holds the library's
    text, ``result`` the :class:`Result` (its prices, its request)."""

    def __init__(self, text: str, message: Optional[str] = None,
                 result: Optional["Result"] = None) -> None:
        super().__init__(text)
        self.message: str = text if message is None else message
        self.result: Optional["Result"] = result


class PricingWarning(UserWarning):
    """A pricing whose message holds a ``#Warning`` (the prices stand)."""


class Model:
    """The multi-dimensional Black-Scholes model.

    ``spot``, ``dividend`` and ``vol`` take a number or any sequence or array
    (one value for every asset); the number of spots is the dimension d.
    ``corr`` takes one value for every pair, the d(d-1)/2 pairs (0,1), (0,2),
    ..., (d-2,d-1), or a symmetric d x d matrix (its diagonal is not read).
    The defaults are the command line's built-in example."""

    def __init__(self, spot: Vector = (100.0, 100.0), rate: float = 0.05,
                 dividend: Vector = 0.10, vol: Vector = 0.20, corr: Vector = 0.0) -> None:
        spots = _numbers("spot", spot)[0]
        d = len(spots)
        dividends = _numbers("dividend", dividend)[0]
        vols = _numbers("vol", vol)[0]
        self.spot: Tuple[float, ...] = spots
        self.rate: float = _number("rate", rate)
        self.dividend: Tuple[float, ...] = _per_asset("dividend", dividends, d)
        self.vol: Tuple[float, ...] = _per_asset("vol", vols, d)
        self.corr: Tuple[float, ...] = _correlation(corr, d)[0]
        # As given (one value or d): a keyword spot of another dimension
        # still finds one value for every asset.
        self._given = {"spot": list(spots), "rate": self.rate, "dividend": list(dividends),
                       "vol": list(vols), "corr": list(self.corr)}

    @property
    def dimension(self) -> int:
        """d, the number of assets."""
        return len(self.spot)

    def settings(self) -> Dict[str, Any]:
        """The model's settings by option name, as given."""
        return dict(self._given)

    def __repr__(self) -> str:
        return "Model(" + ", ".join(f"{k}={_short(v)}" for k, v in self.settings().items()) + ")"


class Option:
    """The Bermudan option: a payoff name (CallBasket, PutBasket, CallMax,
    PutMin, CallGeom, PutGeom, BestOfCall, MinOfPut) or formula, the strike
    (one, or one per asset), the maturity, the number of exercise dates
    (today and the maturity included) and the basket weights (1/d each when
    None). The defaults are the command line's built-in example."""

    def __init__(self, payoff: Union[str, bytes] = "CallMax", strike: Vector = 100.0,
                 maturity: float = 3.0, dates: int = 10, basket: Optional[Vector] = None) -> None:
        self.payoff: Union[str, bytes] = _text("payoff", payoff)
        self.strike: Tuple[float, ...] = _numbers("strike", strike)[0]
        self.maturity: float = _number("maturity", maturity)
        self.dates: int = _integer("dates", dates)
        self.basket: Optional[Tuple[float, ...]] = None if basket is None else \
            _numbers("basket", basket)[0]

    def settings(self) -> Dict[str, Any]:
        """The option's settings by option name (basket None: 1/d each)."""
        return {"payoff": self.payoff, "maturity": self.maturity, "dates": self.dates,
                "basket": None if self.basket is None else list(self.basket),
                "strike": list(self.strike)}

    def __repr__(self) -> str:
        return "Option(" + ", ".join(f"{k}={_short(v)}" for k, v in self.settings().items()) + ")"


def _short(v: Any) -> str:
    if isinstance(v, list) and len(v) > 1 and all(x == v[0] for x in v):
        return repr(v[0])
    if isinstance(v, list) and len(v) == 1:
        return repr(v[0])
    return repr(v)


@dataclass(frozen=True)
class Statistics:
    """Over the prices of the repetitions: count, mean, the sample standard
    deviation (n-1), the standard error and the 95% interval mean -/+ 1.96
    standard errors, as the command line computes them (NaN where undefined:
    the spread of a single price)."""

    count: int
    mean: float
    sd: float
    se: float
    ci95: Tuple[float, float]

    @classmethod
    def of(cls, prices: Sequence[float]) -> "Statistics":
        """The statistics of a sequence of prices."""
        values = [float(p) for p in prices]
        n, nan = len(values), math.nan
        if n == 0:
            return cls(0, nan, nan, nan, (nan, nan))
        total = 0.0
        for p in values:  # in order, as the command line sums
            total += p
        mean = total / n
        finite = all(math.isfinite(p) for p in values)
        if finite and not math.isfinite(total):
            # Finite prices near the top of the range: their sum overflows,
            # their mean does not.
            mean = 0.0
            for p in values:
                mean += p / n
        if n < 2:
            return cls(n, mean, nan, nan, (nan, nan))
        squares = 0.0
        for p in values:
            squares += (p - mean) * (p - mean)
        sd = math.sqrt(squares / (n - 1))
        if finite and math.isfinite(mean) and not math.isfinite(squares):
            # Likewise for the squares of large deviations: scaled by the largest.
            scale = 0.0
            for p in values:
                scale = max(scale, abs(p - mean))
            scaled = 0.0
            for p in values:
                scaled += ((p - mean) / scale) * ((p - mean) / scale)
            sd = scale * math.sqrt(scaled / (n - 1))
        se = sd / math.sqrt(float(n))
        return cls(n, mean, sd, se, (mean - 1.96 * se, mean + 1.96 * se))

    def as_dict(self) -> Dict[str, Any]:
        """The command line's JSON statistics (null for NaN)."""
        return {"count": self.count, "mean": _json(self.mean), "stddev": _json(self.sd),
                "stderr": _json(self.se), "ci95": [_json(self.ci95[0]), _json(self.ci95[1])]}


def _json(v: float) -> Optional[float]:
    return v if math.isfinite(v) else None


def _fmt(format: str, v: float) -> str:
    return "n/a" if math.isnan(v) else format % v


def _price(v: float, decimals: int = 6) -> str:
    """A price as the command line prints it: fixed from 0.0001 while the
    whole part has at most ten digits, the exponent form beyond."""
    size = abs(v)
    fixed = size == 0 or math.isinf(v) or 1e-4 <= size < 1e10
    return _fmt(f"%.{decimals}{'f' if fixed else 'e'}", v)


class Summary(Dict[str, Statistics]):
    """The statistics of each price of a result ("BPrice", "FPrice"), shown
    as a table (also in a notebook)."""

    def __repr__(self) -> str:
        lines = []
        for name, s in self.items():
            lines.append(f"{name}  mean {_price(s.mean)}  sd {_fmt('%.6g', s.sd)}  "
                         f"se {_fmt('%.6g', s.se)}  95% CI [{_price(s.ci95[0])}, "
                         f"{_price(s.ci95[1])}]")
        return "\n".join(lines)

    def _repr_html_(self) -> str:
        rows = "".join(
            f"<tr><th>{name}</th><td>{s.count}</td><td>{_price(s.mean)}</td>"
            f"<td>{_fmt('%.6g', s.sd)}</td><td>{_fmt('%.6g', s.se)}</td>"
            f"<td>[{_price(s.ci95[0])}, {_price(s.ci95[1])}]</td></tr>"
            for name, s in self.items())
        return ("<table><tr><th></th><th>count</th><th>mean</th><th>sd</th><th>se</th>"
                f"<th>95% interval</th></tr>{rows}</table>")

    def to_pandas(self) -> Any:
        """A DataFrame, one row per price (needs pandas)."""
        import pandas as pd
        return pd.DataFrame(
            [{"price": k, "count": s.count, "mean": s.mean, "sd": s.sd, "se": s.se,
              "ci95_low": s.ci95[0], "ci95_high": s.ci95[1]} for k, s in self.items()]
        ).set_index("price")


@dataclass(frozen=True, eq=False)
class Result:
    """The result of one request: one price per repetition in ``bprice`` and
    ``fprice`` (numpy arrays; None where the method has no such price), the
    library's ``message``, the wall time of the repetitions in ``seconds``,
    and the ``request`` that was priced."""

    method: str
    type: str
    bprice: Optional[np.ndarray]
    fprice: Optional[np.ndarray]
    message: str
    seconds: float
    request: Request = field(repr=False)

    @property
    def repetitions(self) -> int:
        """The number of repetitions priced."""
        p = self.fprice if self.fprice is not None else self.bprice
        return 0 if p is None else len(p)

    def prices(self) -> Dict[str, np.ndarray]:
        """The method's prices by name, BPrice before FPrice."""
        out = {}
        if self.bprice is not None:
            out["BPrice"] = self.bprice
        if self.fprice is not None:
            out["FPrice"] = self.fprice
        return out

    def summary(self) -> Summary:
        """Per price: count, mean, sd, se and the 95% interval."""
        return Summary((k, Statistics.of(v)) for k, v in self.prices().items())

    @property
    def has_error(self) -> bool:
        """The message holds an ``#Error``."""
        return "#Error" in self.message

    @property
    def has_warning(self) -> bool:
        """The message holds a ``#Warning``."""
        return "#Warning" in self.message

    def non_finite(self) -> List[str]:
        """"FPrice is not a finite number in repetitions 2-3" for each price
        that is not a finite number somewhere."""
        texts = []
        for name, values in self.prices().items():
            bad = [i + 1 for i, v in enumerate(values) if not math.isfinite(v)]
            if bad:
                texts.append(f"{name} is not a finite number in "
                             f"{'repetition' if len(bad) == 1 else 'repetitions'} {_ranges(bad)}")
        return texts

    @property
    def failed(self) -> bool:
        """An error in the message or a price that is not finite: the
        command line's ``"error": true``."""
        return self.has_error or bool(self.non_finite())

    @property
    def status(self) -> str:
        """``ok``, ``warning`` or ``error``, as ``compare`` reports it."""
        return "error" if self.failed else "warning" if self.has_warning else "ok"

    @property
    def ns_per_path_date(self) -> float:
        """Wall time per path and date step in nanoseconds."""
        work = float(self.repetitions) * self.request.paths * (self.request.dates - 1)
        return self.seconds * 1e9 / work if work > 0 else math.nan

    def to_dict(self) -> Dict[str, Any]:
        """The document the command line's ``--format json`` prints."""
        return {
            "method": self.method, "type": self.type, "repetitions": self.repetitions,
            "prices": {k: [_json(float(x)) for x in v] for k, v in self.prices().items()},
            "statistics": {k: s.as_dict() for k, s in self.summary().items()},
            "seconds": _json(self.seconds), "ns_per_path_date": _json(self.ns_per_path_date),
            "message": self.message, "error": self.failed, "inputs": self.request.inputs(),
        }

    def __repr__(self) -> str:
        reps = self.repetitions
        head = (f"Method   {self.method} ({self.type}), {reps} "
                f"{'repetition' if reps == 1 else 'repetitions'} of {self.request.paths} paths")
        lines = [head] + [f"{name}   {line.split('  ', 1)[1]}" for name, line in
                          zip(self.prices(), repr(self.summary()).splitlines())]
        lines += [f"Time     {self.seconds:.3f} s", f"Message  {self.message}"]
        lines += [f"Error    {t}" for t in self.non_finite()]
        return "\n".join(lines)

    def _repr_html_(self) -> str:
        return (f"<p><b>{self.method}</b> ({self.type}), {self.repetitions} repetitions of "
                f"{self.request.paths} paths, {self.seconds:.3f} s</p>"
                f"{self.summary()._repr_html_()}<p><code>{_escape(self.message)}</code></p>")


def _escape(text: str) -> str:
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def _ranges(r: List[int]) -> str:
    parts, i = [], 0
    while i < len(r):
        j = i
        while j + 1 < len(r) and r[j + 1] == r[j] + 1:
            j += 1
        parts.append(str(r[i]) if j == i else f"{r[i]}-{r[j]}")
        i = j + 1
    return ", ".join(parts)


# ---------------------------------------------------------------------------
# The library's calls.

def run(request: Request, progress: Any = False, label: Optional[str] = None) -> Result:
    """Prices a checked request and returns its result as it is: no error
    raised, no warning issued (see :func:`price`). Safe to call from several
    threads: the requests run one after the other."""
    if not isinstance(request, Request):
        raise TypeError(f"request: a vudeviva.Request is expected, not {type(request).__name__}")
    bar = _progress.make(progress, label or request.method, request.reps)
    try:
        with _LOCK:
            if request.threads > 0:
                _core.set_threads(request.threads)
            try:
                type_name, bprice, fprice, message, seconds = _core.run(request, bar)
            finally:
                if request.threads > 0:
                    _core.set_threads(_threads)
    finally:
        if bar is not None:
            bar.close()
    return Result(method=request.method, type=type_name,
                  bprice=None if bprice is None else np.array(bprice, dtype=float),
                  fprice=None if fprice is None else np.array(fprice, dtype=float),
                  message=message.decode("utf-8", "replace"), seconds=seconds, request=request)


def check(result: Result, stacklevel: int = 2) -> Result:
    """Raises :class:`PricingError` for a failed result, issues a
    :class:`PricingWarning` for a warned one; returns the result."""
    if result.has_error:
        raise PricingError(result.message, result.message, result)
    bad = result.non_finite()
    if bad:
        raise PricingError("; ".join(bad) + f" (message {result.message})", result.message,
                           result)
    if result.has_warning:
        warnings.warn(PricingWarning(result.message), stacklevel=stacklevel + 1)
    return result


def request(method: Union[str, Mapping[str, Any], Request, None] = None,
            model: Optional[Model] = None, option: Optional[Option] = None,
            **settings: Any) -> Request:
    """The checked :class:`Request` of a method, a model, an option and
    settings (or of one mapping holding all of them, as a batch line),
    with the command line's defaults for the rest. Prices nothing."""
    if isinstance(method, Request) and model is None and option is None and \
            all(v is None for v in settings.values()):
        return method  # checked when it was made, and frozen
    return build(merge(method, model, option, settings))


def price(method: Union[str, Mapping[str, Any], Request], model: Optional[Model] = None,
          option: Optional[Option] = None, *, progress: bool = False,
          **settings: Any) -> Result:
    """Prices the option under the model with ``method`` repeated ``reps``
    times.

    ``method`` is a method's name (:func:`methods`), or a mapping of settings
    holding ``method`` (a batch line), or a :class:`Request`. The settings
    are the command line's option names with ``_`` for ``-``: ``paths``,
    ``reps``, ``generator``, ``basis``, ``basis_dim``, ``regressor_start``,
    ``antithetic``, ``cells``, ``batches``, ``mesh_points``, ``tess_dir``,
    ``tess_name``, ``threads``, and also the model's and the option's
    (``spot``, ``strike``, ...) in place of a Model or an Option or over
    their fields (``vv.price("loscb", model, option, strike=90)``). What is left
    out takes the command line's default for the method, so the same request
    gives the same numbers as ``vudeviva-price METHOD ... --format json``.

    Raises TypeError or ValueError, naming the argument, for a wrong name,
    type or value before anything is priced; :class:`PricingError` when the
    library reports an ``#Error`` or a price is not finite; issues a
    :class:`PricingWarning` for a ``#Warning``. ``progress=True`` shows a
    progress bar over the repetitions."""
    return check(run(request(method, model, option, **settings), progress))


def methods() -> List[str]:
    """The names of the pricing methods, in the library's order."""
    return method_names()


def set_threads(n: int) -> int:
    """Sets the threads of every later pricing (``n`` > 0), or goes back to
    the default (0: ``VUDEVIVA_THREADS``, else every processor); returns the
    number now in effect. The prices do not depend on it."""
    global _threads
    n = _integer("n", n)
    if n < 0:
        raise ValueError(f"n: {n} must be at least 0")
    with _LOCK:
        _threads = n
        return int(_core.set_threads(n))


def get_threads() -> int:
    """The number of threads a pricing uses now."""
    with _LOCK:
        return int(_core.get_threads())


# ---------------------------------------------------------------------------
# Several methods.

class Comparison:
    """The results of :func:`compare`, one per method in order: a table as
    the command line's ``compare`` prints it, ``results``, ``to_pandas()``."""

    def __init__(self, results: Sequence[Result]) -> None:
        self.results: List[Result] = list(results)

    def __iter__(self) -> Any:
        return iter(self.results)

    def __len__(self) -> int:
        return len(self.results)

    def __getitem__(self, method: Union[int, str]) -> Result:
        if isinstance(method, int):
            return self.results[method]
        for r in self.results:
            if r.method == method:
                return r
        raise KeyError(method)

    @property
    def failed(self) -> bool:
        """Any method failed."""
        return any(r.failed for r in self.results)

    def rows(self) -> List[Dict[str, Any]]:
        """One row per method: its prices' mean and standard error, the time,
        the time per path and date, the status and the message."""
        rows = []
        for r in self.results:
            s = r.summary()
            row: Dict[str, Any] = {"method": r.method, "reps": r.repetitions,
                                   "paths": r.request.paths}
            for name in ("BPrice", "FPrice"):
                st = s.get(name)
                row[f"{name.lower()}_mean"] = st.mean if st else math.nan
                row[f"{name.lower()}_se"] = st.se if st else math.nan
            row.update(seconds=r.seconds, ns_per_path_date=r.ns_per_path_date,
                       status=r.status, message=r.message)
            rows.append(row)
        return rows

    def to_pandas(self) -> Any:
        """The table as a DataFrame indexed by method (needs pandas)."""
        import pandas as pd
        return pd.DataFrame(self.rows()).set_index("method")

    def to_dict(self) -> Dict[str, Any]:
        """The document of the command line's ``compare --format json``."""
        return {"methods": [r.to_dict() for r in self.results], "error": self.failed}

    def __repr__(self) -> str:
        rows = [["Method", "Reps", "Paths", "BPrice mean ± se", "FPrice mean ± se", "Time s",
                 "ns/path-date", "Status"]]
        notes = []
        for r in self.results:
            cells = [r.method, str(r.repetitions), str(r.request.paths)]
            summary = r.summary()
            for name in ("BPrice", "FPrice"):
                st = summary.get(name)
                cells.append("-" if st is None else f"{_price(st.mean)} ± {_price(st.se)}")
            cells += [f"{r.seconds:.3f}", _fmt("%.1f", r.ns_per_path_date), r.status]
            rows.append(cells)
            if r.status != "ok":
                notes.append(f"{r.method}: {r.message}")
                notes += [f"{r.method}: {t}" for t in r.non_finite()]
        # The command line's widths, widened where a cell needs more.
        widths = [9, 6, 8, 24, 24, 9, 14]
        for cells in rows:
            for i in range(len(widths)):
                widths[i] = max(widths[i], len(cells[i]) + 1)
        out = ["".join(c.ljust(widths[i]) if i < len(widths) else c for i, c in enumerate(cells))
               for cells in rows]
        return "\n".join(out + ([""] + notes if notes else []))

    def _repr_html_(self) -> str:
        head = "".join(f"<th>{h}</th>" for h in ("method", "reps", "paths", "BPrice", "FPrice",
                                                 "seconds", "ns/path-date", "status"))
        body = ""
        for row, r in zip(self.rows(), self.results):
            cells = [row["method"], row["reps"], row["paths"]]
            for name in ("BPrice", "FPrice"):
                st = r.summary().get(name)
                cells.append("-" if st is None else f"{_price(st.mean)} ± {_price(st.se)}")
            cells += [f"{r.seconds:.3f}", _fmt("%.1f", r.ns_per_path_date), r.status]
            body += "<tr>" + "".join(f"<td>{c}</td>" for c in cells) + "</tr>"
        return f"<table><tr>{head}</tr>{body}</table>"


def compare(model: Optional[Model] = None, option: Optional[Option] = None,
            methods: Optional[Union[str, Iterable[str]]] = None, *, progress: bool = False,
            **settings: Any) -> Comparison:
    """Prices the option with several methods (every method when
    ``methods`` is None; a list or a comma-separated text), each with its own
    defaults and the settings given, as ``vudeviva-price compare``.

    Every request is checked before any is priced (TypeError, ValueError).
    A method that fails does not stop the others: its row has the status
    ``error`` and a :class:`PricingWarning` names it, as does a warned one."""
    if methods is None:
        names = method_names()
    elif isinstance(methods, str):
        names = [m.strip(" \t") for m in methods.split(",")]
    else:
        names = list(methods)
        if not all(isinstance(m, str) for m in names):
            raise TypeError("methods: method names (str) are expected")
    if not names or any(not m for m in names):
        raise ValueError(f"methods: empty name in {methods!r}")
    requests = [request(m, model, option, **settings) for m in names]
    results = []
    for q in requests:
        r = run(q, progress)
        if r.status != "ok":
            text = r.message if not r.non_finite() else "; ".join(r.non_finite())
            warnings.warn(PricingWarning(f"{r.method}: {text}"), stacklevel=2)
        results.append(r)
    return Comparison(results)


# ---------------------------------------------------------------------------
# Price intervals.

@dataclass(frozen=True, eq=False)
class Interval:
    """The price interval of a method's exercise policy (that of the last
    repetition): ``lower`` the policy's mean discounted payoff on
    ``lower_paths`` fresh paths, ``upper`` that plus the duality gap on
    ``outer`` paths with ``inner`` nested paths, each with its standard
    error, and ``ci95`` from the lower bound's lower end to the upper
    bound's upper end; ``result`` the pricing itself, whose prices are those
    of :func:`price` on the same settings."""

    lower: float
    lower_se: float
    upper: float
    upper_se: float
    ci95: Tuple[float, float]
    lower_paths: int
    outer: int
    inner: int
    seconds: float
    lower_seconds: float
    upper_seconds: float
    inner_estimates: int
    inner_skipped: int
    message: str
    result: Result = field(repr=False)

    @property
    def gap(self) -> float:
        """The duality gap: upper minus lower bound."""
        return self.upper - self.lower

    def holds(self, value: float) -> bool:
        """Whether the 95% interval holds ``value``."""
        return self.ci95[0] <= value <= self.ci95[1]


def interval(method: Union[str, Mapping[str, Any], Request], model: Optional[Model] = None,
             option: Optional[Option] = None, *, lower_paths: int = 1_000_000,
             outer: int = 1000, inner: int = 1000, seed: int = 0, progress: bool = False,
             **settings: Any) -> Interval:
    """Prices as :func:`price` does (the same prices and message), then bounds
    the option's value with the method's exercise policy: a lower bound from
    fresh paths that follow it, an upper bound by duality (Andersen and
    Broadie) with nested inner paths, as ``vudeviva-price METHOD --interval``.
    The defaults are the command line's (``--lower-paths``, ``--outer``,
    ``--inner``); ``seed`` selects the interval's own stream (0: its default).

    Raises :class:`PricingError` when the pricing fails or no interval can
    be had (its reason in the message)."""
    for name, value in (("lower_paths", lower_paths), ("outer", outer), ("inner", inner)):
        if isinstance(value, bool) or not isinstance(value, int) or not 1 <= value <= 2**31 - 1:
            raise ValueError(f"{name}: a positive integer is expected, not {value!r}")
    if isinstance(seed, bool) or not isinstance(seed, int) or not 0 <= seed < 2**64:
        raise ValueError(f"seed: an integer of 0 ... 2**64-1 is expected, not {seed!r}")
    req = request(method, model, option, **settings)
    bar = _progress.make(progress, req.method, req.reps)
    try:
        with _LOCK:
            if req.threads > 0:
                _core.set_threads(req.threads)
            try:
                type_name, bprice, fprice, message, seconds, i = _core.run_interval(
                    req, lower_paths, outer, inner, seed, bar)
            finally:
                if req.threads > 0:
                    _core.set_threads(_threads)
    finally:
        if bar is not None:
            bar.close()
    result = check(Result(method=req.method, type=type_name,
                          bprice=None if bprice is None else np.array(bprice, dtype=float),
                          fprice=None if fprice is None else np.array(fprice, dtype=float),
                          message=message.decode("utf-8", "replace"),
                          seconds=seconds - i["seconds"], request=req))
    if i["message"]:
        raise PricingError(i["message"], i["message"], result)
    return Interval(lower=i["lower"], lower_se=i["lower_se"], upper=i["upper"],
                    upper_se=i["upper_se"], ci95=tuple(i["ci95"]), lower_paths=i["lower_paths"],
                    outer=i["outer"], inner=i["inner"], seconds=i["seconds"],
                    lower_seconds=i["lower_seconds"], upper_seconds=i["upper_seconds"],
                    inner_estimates=i["inner_estimates"], inner_skipped=i["inner_skipped"],
                    message=i["message"], result=result)
