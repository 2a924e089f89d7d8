"""Requests: the settings of one pricing, checked and completed with the
command line's defaults.

A request is named by the command line's option names with ``_`` for ``-``
(``spot``, ``corr``, ``reps``, ``basis_dim``, ``tess_dir``, ...), the keys of
a JSON-Lines batch line. :func:`build` turns such a mapping into a
:class:`Request` whose every field holds the value the library receives;
nothing here prices.
"""

from __future__ import annotations

import math
import numbers
import re
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core

Number = Union[int, float]
Vector = Union[Number, str, Sequence[Number], Any]  # also any numpy array

MODEL_KEYS: Tuple[str, ...] = ("spot", "rate", "dividend", "vol", "corr")
OPTION_KEYS: Tuple[str, ...] = ("payoff", "maturity", "dates", "basket", "strike")
METHOD_KEYS: Tuple[str, ...] = (
    "reps", "paths", "generator", "basis", "basis_dim", "regressor_start", "antithetic",
    "cells", "batches", "mesh_points", "tess_dir", "tess_name", "threads",
)
#: Every key a request may hold.
SETTINGS: Tuple[str, ...] = ("method",) + MODEL_KEYS + OPTION_KEYS + METHOD_KEYS

# The command line's defaults. None: derived from the rest of the request
# (basket 1/d each, basis CanD<d>, the shipped tesselation directory).
DEFAULTS: Dict[str, Any] = {
    "spot": (100.0, 100.0), "rate": 0.05, "dividend": 0.10, "vol": 0.20, "corr": 0.0,
    "payoff": "CallMax", "maturity": 3.0, "dates": 10, "basket": None, "strike": 100.0,
    "reps": 10, "paths": 50000, "generator": "MRGK5", "basis": None, "basis_dim": 10,
    "regressor_start": 0, "antithetic": 0, "cells": 100, "batches": 10, "mesh_points": 100,
    "tess_dir": None, "tess_name": "default", "threads": 0,
}

# The methods whose defaults differ from the table above, as on the command line.
METHOD_DEFAULTS: Dict[str, Dict[str, Any]] = {
    "brgl": {"mesh_points": 200, "paths": 2000, "reps": 5},
    "raq": {"cells": 200, "paths": 20000, "reps": 3},
    "qopt": {"cells": 200, "paths": 20000, "reps": 2},
}

_INTEGERS = {"dates": None, "reps": 1, "paths": None, "basis_dim": None,
             "regressor_start": None, "antithetic": None, "cells": None, "batches": None,
             "mesh_points": None, "threads": 0}  # the smallest value accepted, if any
_TEXTS = ("payoff", "generator", "basis", "tess_dir", "tess_name")
_PER_ASSET = ("dividend", "vol", "basket", "strike")
_INT_MIN, _INT_MAX = -(2 ** 31), 2 ** 31 - 1

# What strtod reads in the C locale, without hexadecimal, infinities and NaNs.
_DECIMAL = re.compile(r"[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?")
_INTEGER = re.compile(r"[+-]?\d+")


_TESSELATIONS = str(Path(__file__).resolve().parent / "data" / "tesselations") + "/"
_METHODS = tuple(m[0] for m in _core.methods())


def tesselation_directory() -> str:
    """The directory of the tesselation files shipped with the package, as
    the prefix ``qopt`` takes (ending with ``/``)."""
    return _TESSELATIONS


def method_names() -> List[str]:
    """The names of the methods built into the library, in its order."""
    return list(_METHODS)


def defaults(method: str) -> Dict[str, Any]:
    """The defaults of ``method``'s settings: the command line's, with that
    method's own where they differ (None where derived from the request:
    ``basket`` 1/d each, ``basis`` CanD<d>, ``tess_dir`` the shipped grids)."""
    _check_method(method)
    values = dict(DEFAULTS)
    values.update(METHOD_DEFAULTS.get(method, {}))
    return values


# ---------------------------------------------------------------------------
# Readers of one setting. Each names the setting in its error.

def _is_number(v: Any) -> bool:
    return isinstance(v, numbers.Real) and not isinstance(v, bool)


def _finite(name: str, v: float) -> float:
    if not math.isfinite(v):
        raise ValueError(f"{name}: {v!r} is not a finite number")
    return v


def _number_text(name: str, text: str) -> float:
    s = text.strip(" \t")
    if not s:
        raise ValueError(f"{name}: missing number")
    if not _DECIMAL.fullmatch(s):
        raise ValueError(f"{name}: {text!r} is not a decimal number")
    v = float(s)
    if not math.isfinite(v):
        raise ValueError(f"{name}: {text!r} is out of range")
    return v


def _number(name: str, value: Any) -> float:
    if isinstance(value, str):
        return _number_text(name, value)
    if not _is_number(value):
        raise TypeError(f"{name}: a number is expected, not {type(value).__name__}")
    return _finite(name, float(value))


def _integer(name: str, value: Any) -> int:
    if isinstance(value, str):
        s = value.strip(" \t")
        if not _INTEGER.fullmatch(s):
            raise ValueError(f"{name}: {value!r} is not an integer")
        v = int(s)
    elif isinstance(value, numbers.Integral) and not isinstance(value, bool):
        v = int(value)
    else:
        raise TypeError(f"{name}: an integer is expected, not {type(value).__name__}"
                        + (f" {value!r}" if _is_number(value) else ""))
    if not _INT_MIN <= v <= _INT_MAX:
        raise ValueError(f"{name}: {v} is out of range")
    minimum = _INTEGERS.get(name)
    if minimum is not None and v < minimum:
        raise ValueError(f"{name}: {v} must be at least {minimum}")
    return v


def _text(name: str, value: Any) -> Union[str, bytes]:
    # A payoff formula may need bytes that are not UTF-8 (the square, 0xB2).
    if isinstance(value, str) or (name == "payoff" and isinstance(value, bytes)):
        if (b"\0" if isinstance(value, bytes) else "\0") in value:
            raise ValueError(f"{name}: the text holds a NUL character")
        return value
    kinds = "a str or bytes" if name == "payoff" else "a str"
    raise TypeError(f"{name}: {kinds} is expected, not {type(value).__name__}")


def _numbers(name: str, value: Any, *, matrix: bool = False) -> Tuple[Tuple[float, ...], int, int]:
    """The numbers of a number, a comma-separated text, a sequence or an
    array, with the shape given (rows, columns; a flat input is one column)."""
    if isinstance(value, str):
        items = value.split(",")
        if any(not item.strip(" \t") for item in items):
            raise ValueError(f"{name}: empty value in {value!r}")
        values = tuple(_number_text(name, item) for item in items)
        return values, len(values), 1
    if _is_number(value):
        return (_finite(name, float(value)),), 1, 1
    if hasattr(value, "__array__"):  # a numpy array, a pandas series, ...
        array = np.asarray(value)
        if array.dtype.kind not in ("i", "u", "f"):
            raise TypeError(f"{name}: numbers are expected, not an array of {array.dtype}")
        if array.ndim > (2 if matrix else 1):
            raise ValueError(f"{name}: an array of {array.ndim} dimensions")
        if array.size == 0:
            raise ValueError(f"{name}: no value")
        rows, cols = array.shape if array.ndim == 2 else (array.size, 1)
        flat = [float(x) for x in array.reshape(-1).tolist()]
        return tuple(_finite(name, x) for x in flat), rows, cols
    if isinstance(value, (bytes, bytearray)) or not isinstance(value, Iterable):
        raise TypeError(f"{name}: a number or a sequence of numbers is expected, "
                        f"not {type(value).__name__}")
    items = list(value)
    if matrix and items and all(not _is_number(row) and isinstance(row, Iterable)
                                and not isinstance(row, (str, bytes)) for row in items):
        rows = [list(row) for row in items]
        cols = len(rows[0])
        if any(len(row) != cols for row in rows):
            raise ValueError(f"{name}: the rows of the matrix differ in length")
        flat = [x for row in rows for x in row]
        shape2 = (len(rows), cols)
    else:
        flat, shape2 = items, (len(items), 1)
    out = []
    for x in flat:
        if not _is_number(x):
            raise TypeError(f"{name}: numbers are expected, not {type(x).__name__}")
        out.append(_finite(name, float(x)))
    if not out:
        raise ValueError(f"{name}: no value")
    return tuple(out), shape2[0], shape2[1]


def _per_asset(name: str, value: Any, d: int) -> Tuple[float, ...]:
    values, _, _ = _numbers(name, value)
    if len(values) == 1:
        return values * d
    if len(values) == d:
        return values
    raise ValueError(f"{name}: {len(values)} values for {d} assets (give 1 or {d})")


def _correlation(value: Any, d: int) -> Tuple[Tuple[float, ...], Tuple[float, ...]]:
    """The correlation as given (flat) and expanded to d*d."""
    values, rows, cols = _numbers("corr", value, matrix=True)
    pairs, square = d * (d - 1) // 2, d * d
    n = len(values)
    if n == 1:
        m, k = 1, 1
    elif n == pairs and (cols == 1 or rows == 1):
        m, k = pairs, 1
    elif n == square and (cols == 1 or rows == 1 or (rows, cols) == (d, d)):
        m, k = d, d
    else:
        given = f"a {rows} x {cols} matrix" if rows > 1 and cols > 1 else f"{n} values"
        raise ValueError(f"corr: {given} for {d} assets (give 1, {pairs} "
                         f"{'pair' if pairs == 1 else 'pairs'} or a {d} x {d} matrix)")
    if m == d and k == d and d > 1:
        # Read by rows here and by columns elsewhere (Scilab): only a
        # symmetric matrix means the same pairs everywhere.
        for j in range(d):
            for i in range(j + 1, d):
                upper, lower = values[j * d + i], values[i * d + j]
                if upper != lower:
                    raise ValueError(f"corr: the {d} x {d} matrix is not symmetric (row {j + 1}, "
                                     f"column {i + 1} is {_shortest(upper)}, row {i + 1}, "
                                     f"column {j + 1} is {_shortest(lower)})")
    expanded = _core.expand_correlation(d, list(values), m, k)
    if expanded is None:
        raise ValueError("corr: bad correlation format")
    return values, tuple(expanded)


def _shortest(v: float) -> str:
    """The shortest decimal that reads back as v, as the command line
    writes it (100, not 100.0)."""
    text = repr(v)
    return text[:-2] if text.endswith(".0") else text


def _check_method(method: Any) -> str:
    if not isinstance(method, str):
        raise TypeError(f"method: a str is expected, not {type(method).__name__}")
    if method not in _METHODS:
        raise ValueError(f"method: unknown method {method!r} (available: {', '.join(_METHODS)})")
    return method


# ---------------------------------------------------------------------------

@dataclass(frozen=True)
class Request:
    """One pricing request, checked, with every default filled in: the values
    the library receives. Build one with :func:`vudeviva.request` (or
    :meth:`from_settings`); :func:`vudeviva.price` takes it as it is.

    The fields are the command line's option names with ``_`` for ``-``;
    ``corr`` is the correlation as given and ``correlation`` its expanded
    d x d array (row-major)."""

    method: str
    spot: Tuple[float, ...]
    rate: float
    dividend: Tuple[float, ...]
    vol: Tuple[float, ...]
    corr: Tuple[float, ...]
    payoff: Union[str, bytes]
    maturity: float
    dates: int
    basket: Tuple[float, ...]
    strike: Tuple[float, ...]
    reps: int
    paths: int
    generator: str
    basis: str
    basis_dim: int
    regressor_start: int
    antithetic: int
    cells: int
    batches: int
    mesh_points: int
    tess_dir: str
    tess_name: str
    threads: int
    correlation: Tuple[float, ...] = field(repr=False, default=())

    @property
    def dimension(self) -> int:
        """d, the number of assets (the number of spots)."""
        return len(self.spot)

    @classmethod
    def from_settings(cls, settings: Mapping[str, Any]) -> "Request":
        """The request of a mapping of settings (see :func:`build`)."""
        return build(settings)

    def settings(self) -> Dict[str, Any]:
        """The settings that build this request again, by option name."""
        out: Dict[str, Any] = {}
        for key in SETTINGS:
            v = getattr(self, key)
            out[key] = list(v) if isinstance(v, tuple) else v
        return out

    def replace(self, **settings: Any) -> "Request":
        """This request with some settings changed, checked again; every
        other value is kept, the derived ones (basket, basis, tess_dir)
        included."""
        merged = self.settings()
        merged.update(settings)
        return build(merged)

    def inputs(self) -> Dict[str, Dict[str, Any]]:
        """The inputs as the command line's JSON report lists them."""
        payoff = self.payoff.decode("utf-8", "replace") if isinstance(self.payoff, bytes) \
            else self.payoff
        return {
            "method": {
                "repetitions": self.reps, "paths": self.paths, "generator": self.generator,
                "basis": self.basis, "basis_dimension": self.basis_dim,
                "regressor_start": self.regressor_start, "antithetic": self.antithetic,
                "cells": self.cells, "batches": self.batches, "mesh_points": self.mesh_points,
                "tesselation_directory": self.tess_dir, "tesselation_name": self.tess_name,
            },
            "model": {
                "dimension": self.dimension, "spot": list(self.spot), "rate": self.rate,
                "dividend": list(self.dividend), "volatility": list(self.vol),
                "correlation": list(self.corr),
            },
            "option": {
                "payoff": payoff, "maturity": self.maturity, "dates": self.dates,
                "basket": list(self.basket), "strike": list(self.strike),
            },
        }


def build(settings: Mapping[str, Any]) -> Request:
    """The :class:`Request` of a mapping of settings: ``method`` and any of
    the command line's options by name with ``_`` for ``-`` (the keys of a
    batch line). What the mapping leaves out (or gives as None) takes the
    command line's default for the method.

    Raises TypeError for an unknown key or a value of the wrong type and
    ValueError for a wrong value (a vector of the wrong length, a number
    that is not finite, ``reps`` below 1, an unknown method), each naming
    the setting; nothing is priced."""
    if not isinstance(settings, Mapping):
        raise TypeError(f"settings: a mapping is expected, not {type(settings).__name__}")
    unknown = [k for k in settings if k not in SETTINGS]
    if unknown:
        key = unknown[0]
        close = [k for k in SETTINGS if _close(str(key), k)]
        hint = f" (did you mean {close[0]!r}?)" if close else ""
        raise TypeError(f"unknown setting {key!r}{hint}; the settings are: {', '.join(SETTINGS)}")
    if settings.get("method") is None:
        raise TypeError("method: missing")
    method = _check_method(settings["method"])
    given = {k: v for k, v in settings.items() if v is not None and k != "method"}
    values = defaults(method)
    values.update(given)

    spot, _, _ = _numbers("spot", values["spot"])
    d = len(spot)
    out: Dict[str, Any] = {"method": method, "spot": spot}
    out["rate"] = _number("rate", values["rate"])
    out["maturity"] = _number("maturity", values["maturity"])
    for key in _INTEGERS:
        out[key] = _integer(key, values[key])
    for key in _TEXTS:
        if values[key] is not None:
            out[key] = _text(key, values[key])
    for key in _PER_ASSET:
        if values[key] is not None:
            out[key] = _per_asset(key, values[key], d)
    out["corr"], out["correlation"] = _correlation(values["corr"], d)
    # The values derived from the dimension.
    out.setdefault("basket", (1.0 / d,) * d)
    out.setdefault("basis", f"CanD{min(d, 10)}")
    out.setdefault("tess_dir", tesselation_directory())
    return Request(**out)


def _close(a: str, b: str) -> bool:
    """Near misses of a setting's name: another separator, a plural, a typo."""
    a2, b2 = a.replace("-", "_").lower(), b.lower()
    if a2 == b2 or a2.rstrip("s") == b2.rstrip("s"):
        return True
    if abs(len(a2) - len(b2)) > 1 or min(len(a2), len(b2)) < 3:
        return False
    # One edit apart.
    if len(a2) == len(b2):
        return sum(x != y for x, y in zip(a2, b2)) == 1
    short, long_ = sorted((a2, b2), key=len)
    return any(long_[:i] + long_[i + 1:] == short for i in range(len(long_)))


def merge(method: Optional[Any], model: Optional[Any], option: Optional[Any],
          settings: Mapping[str, Any]) -> Dict[str, Any]:
    """One mapping of settings from the arguments of :func:`vudeviva.price`:
    a method name (or a mapping or Request holding the settings), a Model, an
    Option and keyword settings, each later one overriding the earlier ones
    (a keyword None overrides nothing)."""
    merged: Dict[str, Any] = {}
    if isinstance(method, Request):
        merged.update(method.settings())
    elif isinstance(method, Mapping):
        merged.update(method)
    elif method is not None:
        merged["method"] = method
    for obj, kind, keys in ((model, "model", MODEL_KEYS), (option, "option", OPTION_KEYS)):
        if obj is None:
            continue
        to_settings = getattr(obj, "settings", None)
        if not callable(to_settings) or type(obj).__name__ != kind.capitalize():
            raise TypeError(f"{kind}: a vudeviva.{kind.capitalize()} is expected, "
                            f"not {type(obj).__name__}")
        merged.update((k, v) for k, v in to_settings().items() if k in keys and v is not None)
    merged.update((k, v) for k, v in settings.items() if v is not None)
    return merged
