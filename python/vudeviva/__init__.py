"""vudeviva: Monte Carlo pricing of Bermudan basket options under a
multi-dimensional Black-Scholes model, by eight methods (bama, brgl,
loscb, loscbn, loscbh, raq, tsrob, qopt).

>>> import vudeviva as vv
>>> model = vv.Model(spot=[100, 100], rate=0.05, dividend=0.10, vol=0.20, corr=0.0)
>>> option = vv.Option(payoff="CallMax", strike=100, maturity=3.0, dates=10)
>>> r = vv.price("loscb", model, option, paths=20_000, reps=4)
>>> r.fprice, r.message, r.summary()

Settings are the command line's option names with ``_`` for ``-``, with
its defaults, and the same request gives the same numbers as
``vudeviva-price METHOD ... --format json``. ``vv.compare`` prices with
several methods, ``vv.interval`` bounds the option's value with a method's
exercise policy, ``vv.plot`` draws convergence and comparison figures,
``vv.price_many`` prices a book of requests on every core or on a Dask
cluster.
"""

import sys as _sys

# The python3 first on the PATH may be an interpreter without Debian's
# packages: say which one to use rather than fail deep inside.
try:
    import numpy as _numpy  # noqa: F401
except ImportError as _e:  # pragma: no cover
    raise ImportError(f"vudeviva needs numpy, which {_sys.executable} lacks: run it with "
                      "Debian's /usr/bin/python3 (package python3-numpy)") from _e
try:
    from . import _core  # noqa: F401
except ImportError as _e:  # pragma: no cover
    raise ImportError(f"vudeviva's extension does not load in {_sys.executable} ({_e}): "
                      "build it with make and run /usr/bin/python3 with "
                      "PYTHONPATH=build/python, or make python-install") from _e

from ._pricing import (Comparison, Interval, Model, Option, PricingError, PricingWarning, Result,
                       Statistics, Summary, check, compare, get_threads, interval, methods, price,
                       request, run, set_threads)
from ._request import SETTINGS, Request, defaults, tesselation_directory
from ._many import price_many
from . import plot

__all__ = [
    "Model", "Option", "Request", "Result", "Statistics", "Summary", "Comparison",
    "PricingError", "PricingWarning", "price", "compare", "interval", "Interval", "request",
    "run", "check",
    "methods", "defaults", "set_threads", "get_threads", "tesselation_directory", "SETTINGS",
    "plot", "price_many",
]
