"""Figures of the methods: convergence against the number of paths and the
efficiency of each method (error against time), and the compare table as a
chart of intervals. Each function returns a matplotlib Figure (shown by a
notebook, saved with ``fig.savefig("conv.png")``); matplotlib is needed
only here."""

from __future__ import annotations

import math
from typing import TYPE_CHECKING, Any, Dict, Iterable, List, Mapping, Optional, Sequence, Union

from ._pricing import Comparison, Model, Option, Result, compare as _compare, price, request
from ._request import _integer, method_names

if TYPE_CHECKING:  # pragma: no cover
    from matplotlib.figure import Figure

#: The path counts of a convergence figure when none are given.
DEFAULT_PATHS = (1000, 2000, 5000, 10000, 20000)


def _figure(width: float, height: float, ncols: int = 1) -> Any:
    # A figure of its own, outside pyplot's registry: nothing to close, and
    # no display needed to draw it.
    from matplotlib.figure import Figure
    fig = Figure(figsize=(width, height), layout="constrained")
    axes = fig.subplots(1, ncols)
    return fig, axes


def _series_name(method: str, price: str, prices: int) -> str:
    return method if prices == 1 else f"{method} {price}"


def _path_counts(paths: Union[int, Iterable[int]]) -> List[int]:
    if isinstance(paths, (str, bytes)) or not isinstance(paths, Iterable):
        paths = [paths]  # type: ignore[list-item]
    counts = [_integer("paths", p) for p in paths]  # type: ignore[union-attr]
    if not counts:
        raise ValueError("paths: no path count")
    return counts


def _method_list(methods: Optional[Union[str, Iterable[str]]]) -> List[str]:
    if methods is None:
        return method_names()
    names = [m.strip(" \t") for m in methods.split(",")] if isinstance(methods, str) \
        else list(methods)
    if not names or not all(isinstance(m, str) and m for m in names):
        raise ValueError(f"methods: method names are expected, not {methods!r}")
    return names


def convergence_runs(model: Optional[Model] = None, option: Optional[Option] = None,
                     methods: Optional[Union[str, Iterable[str]]] = None,
                     paths: Union[int, Iterable[int]] = DEFAULT_PATHS, reps: int = 4, *,
                     progress: bool = False, **settings: Any) -> Dict[str, List[Result]]:
    """The pricings behind :func:`convergence`: for each method, one result
    per path count. Every request is checked before any is priced."""
    counts = _path_counts(paths)
    requests = {m: [request(m, model, option, paths=p, reps=reps, **settings) for p in counts]
                for m in _method_list(methods)}
    return {m: [price(q, progress=progress) for q in qs] for m, qs in requests.items()}


def convergence(model: Optional[Model] = None, option: Optional[Option] = None,
                methods: Optional[Union[str, Iterable[str]]] = None,
                paths: Union[int, Iterable[int]] = DEFAULT_PATHS, reps: int = 4,
                reference: Optional[float] = None, *, progress: bool = False,
                **settings: Any) -> "Figure":
    """Prices the option with each method (every method when None) at each
    number of paths, ``reps`` repetitions each, and draws two panels: each
    price's mean with its 95% interval against the paths (log axis), and
    the error of one repetition against its time (log-log; the RMS distance
    to ``reference`` when given, else the standard deviation of the
    repetitions). ``reference`` is also drawn as a line. The other settings
    are :func:`vudeviva.price`'s, for every pricing."""
    runs = convergence_runs(model, option, methods, paths, reps, progress=progress, **settings)
    return convergence_figure(runs, reference)


def convergence_figure(runs: Mapping[str, Sequence[Result]],
                       reference: Optional[float] = None) -> "Figure":
    """The figure of :func:`convergence` from its results (method -> results
    at increasing paths)."""
    fig, (ax_price, ax_error) = _figure(11, 4.5, 2)
    colors = _colors()
    reps = set()
    for i, (method, results) in enumerate(runs.items()):
        if not results:
            continue
        color = colors[i % len(colors)]
        fields = list(results[0].prices())
        for field in fields:
            name = _series_name(method, field, len(fields))
            style = "--" if field == "BPrice" and len(fields) > 1 else "-"
            xs, means, half = [], [], []
            times, errors = [], []
            for r in results:
                values = r.prices()[field]
                s = r.summary()[field]
                reps.add(r.repetitions)
                xs.append(r.request.paths)
                means.append(s.mean)
                half.append(1.96 * s.se if math.isfinite(s.se) else 0.0)
                times.append(r.seconds / max(r.repetitions, 1))
                if reference is not None:
                    errors.append(math.sqrt(sum((v - reference) ** 2 for v in values)
                                            / len(values)))
                else:
                    errors.append(s.sd)
            ax_price.errorbar(xs, means, yerr=half, color=color, linestyle=style, marker="o",
                              markersize=4, capsize=3, label=name)
            ax_error.plot(times, errors, color=color, linestyle=style, marker="o",
                          markersize=4, label=name)
    if reference is not None:
        ax_price.axhline(reference, color="black", linestyle=":", linewidth=1,
                         label=f"reference {reference:g}")
    ax_price.set_xscale("log")
    ax_price.set_xlabel("paths per repetition")
    ax_price.set_ylabel("price: mean and 95% interval")
    ax_price.set_title("Convergence")
    ax_price.legend(fontsize="small")
    ax_error.set_xscale("log")
    ax_error.set_yscale("log")
    ax_error.set_xlabel("seconds per repetition")
    ax_error.set_ylabel("RMS error against the reference" if reference is not None
                        else "standard deviation of a repetition")
    ax_error.set_title("Efficiency")
    for ax in (ax_price, ax_error):
        ax.grid(True, which="major", alpha=0.3)
    if reps:
        fig.suptitle(f"{len(runs)} methods, {'/'.join(map(str, sorted(reps)))} repetitions "
                     "per point", fontsize="medium")
    return fig


def compare(model: Union[Model, Comparison, None] = None, option: Optional[Option] = None,
            methods: Optional[Union[str, Iterable[str]]] = None, *,
            reference: Optional[float] = None, progress: bool = False,
            **settings: Any) -> "Figure":
    """The compare table as a chart: each method's price(s), mean and 95%
    interval, one row each, with the time in the label and ``reference`` as
    a line. Give a :class:`vudeviva.Comparison` to draw it, or a model, an
    option and :func:`vudeviva.compare`'s settings to price it first."""
    if isinstance(model, Comparison):
        if option is not None or methods is not None or settings:
            raise TypeError("compare: a Comparison takes no model, option or settings")
        comparison = model
    else:
        comparison = _compare(model, option, methods, progress=progress, **settings)
    rows = []
    for r in comparison:
        fields = r.summary()
        for field, s in fields.items():
            rows.append((_series_name(r.method, field, len(fields)) + f" ({r.seconds:.2f} s)",
                         s, r.method))
    fig, ax = _figure(7, 0.45 * len(rows) + 1.6)
    colors = _colors()
    order = {m: i for i, m in enumerate(dict.fromkeys(m for _, _, m in rows))}
    for y, (label, s, method) in enumerate(rows):
        half = 1.96 * s.se if math.isfinite(s.se) else 0.0
        ax.errorbar([s.mean], [y], xerr=[half], color=colors[order[method] % len(colors)],
                    marker="o", markersize=5, capsize=4, linestyle="none", label=label)
    if reference is not None:
        line = ax.axvline(reference, color="black", linestyle=":", linewidth=1,
                          label=f"reference {reference:g}")
        ax.legend(handles=[line], fontsize="small")
    ax.set_yticks(range(len(rows)), [label for label, _, _ in rows])
    ax.invert_yaxis()
    ax.set_xlabel("price: mean and 95% interval")
    ax.set_title("Methods compared")
    ax.grid(True, axis="x", alpha=0.3)
    return fig


def _colors() -> List[str]:
    import matplotlib
    return list(matplotlib.rcParams["axes.prop_cycle"].by_key().get("color", ["C0"]))
