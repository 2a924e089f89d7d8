"""python3 -m vudeviva plot convergence|compare: the figures from the shell,
with the command line's model, option and method flags."""

from __future__ import annotations

import argparse
import sys
import warnings
from typing import Any, Dict, Optional, Sequence

from ._pricing import PricingError, PricingWarning
from ._request import METHOD_KEYS, MODEL_KEYS, OPTION_KEYS
from .plot import DEFAULT_PATHS

PROG = "python3 -m vudeviva"

# The command line's flags that become settings, by setting name; --paths
# is the figure's own (a list for convergence).
_FLAGS = {
    "spot": ("LIST", "spot prices; their number is d"),
    "rate": ("NUM", "riskless rate"),
    "dividend": ("LIST", "dividend yields"),
    "vol": ("LIST", "volatilities"),
    "corr": ("LIST", "correlations: 1, d(d-1)/2 or d*d values"),
    "payoff": ("TEXT", "payoff name or formula"),
    "maturity": ("NUM", "maturity"),
    "dates": ("INT", "exercise dates including today"),
    "basket": ("LIST", "basket weights"),
    "strike": ("LIST", "strike(s)"),
    "reps": ("INT", "repetitions of each pricing"),
    "generator": ("NAME", "KNUTH, MRGK3, MRGK5, SHUFL, LECUYER, TAUS"),
    "basis": ("NAME", "regression basis"),
    "basis_dim": ("INT", "basis dimension"),
    "regressor_start": ("INT", "first date with the payoff as a regressor"),
    "antithetic": ("INT", "0 plain Brownian bridge, else antithetic"),
    "cells": ("INT", "cells per date"),
    "batches": ("INT", "batches of bama"),
    "mesh_points": ("INT", "mesh points of brgl"),
    "tess_dir": ("PATH", "qopt: tesselation directory, a prefix"),
    "tess_name": ("NAME", "qopt: tesselation file"),
    "threads": ("INT", "threads of each pricing"),
}
assert set(_FLAGS) == set(MODEL_KEYS + OPTION_KEYS + METHOD_KEYS) - {"paths"}


class _Usage(Exception):
    pass


class _Parser(argparse.ArgumentParser):
    def error(self, message: str) -> None:  # type: ignore[override]
        raise _Usage(message)


def _flag(key: str) -> str:
    return "--" + key.replace("_", "-")


def _parser() -> argparse.ArgumentParser:
    parser = _Parser(prog=PROG, description="Figures of the vudeviva pricing methods.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="COMMAND")
    plot = commands.add_parser("plot", help="draw a figure to a file")
    figures = plot.add_subparsers(dest="figure", required=True, metavar="FIGURE")
    conv = figures.add_parser(
        "convergence", help="price and interval against the paths; error against time",
        description="Each method's price with its 95% interval against the number of "
                    "paths, and its error against the time spent.")
    conv.add_argument("--paths", default=",".join(map(str, DEFAULT_PATHS)), metavar="LIST",
                      help="path counts, comma-separated [%(default)s]")
    conv.set_defaults(output="convergence.png")
    comp = figures.add_parser("compare", help="the compare table as a chart of intervals")
    comp.add_argument("--paths", metavar="INT", help="paths per repetition [each method's default]")
    comp.set_defaults(output="compare.png")
    for sub in (conv, comp):
        sub.add_argument("--methods", metavar="LIST", help="methods, comma-separated "
                                           f"[{'loscb,qopt,bama' if sub is conv else 'every method'}]")
        sub.add_argument("--reference", metavar="NUM", help="the option's value, drawn as a line")
        sub.add_argument("-o", "--output", metavar="FILE", help="the image file [%(default)s]")
        sub.add_argument("--dpi", type=int, default=100, metavar="INT",
                         help="resolution in dots per inch [%(default)s]")
        sub.add_argument("-q", "--quiet", action="store_true", help="no progress on stderr")
        for key, (kind, text) in _FLAGS.items():
            default = "4" if key == "reps" and sub is conv else "the command line's default"
            sub.add_argument(_flag(key), dest=key, metavar=kind, help=f"{text} [{default}]")
    return parser


def _settings(args: argparse.Namespace) -> Dict[str, Any]:
    return {k: getattr(args, k) for k in _FLAGS if getattr(args, k) is not None}


def _rename(message: str) -> str:
    """'basis_dim: ...' as '--basis-dim: ...', the flag the user typed."""
    head, sep, rest = message.partition(":")
    if sep and (head in _FLAGS or head in ("paths", "reference", "methods")):
        return _flag(head) + ":" + rest
    return message


def main(argv: Optional[Sequence[str]] = None) -> int:
    """Runs the command; returns its exit status (0 done, 1 a pricing
    failed, 2 bad command line)."""
    argv = list(sys.argv[1:] if argv is None else argv)
    try:
        args = _parser().parse_args(argv)
    except _Usage as e:
        sys.stderr.write(f"{PROG}: {e} (see --help)\n")
        return 2
    try:
        from . import plot
        from ._request import _number
        import matplotlib  # noqa: F401  (the figures need it)
    except ImportError as e:
        sys.stderr.write(f"{PROG}: {e.name or 'matplotlib'} is missing "
                         "(Debian: python3-matplotlib)\n")
        return 1
    try:
        reference = None if args.reference is None else _number("reference", args.reference)
        settings = _settings(args)
        progress = not args.quiet
        with warnings.catch_warnings():
            # A method's warning goes on stderr as one line, not a traceback.
            warnings.simplefilter("always", PricingWarning)
            warnings.showwarning = _show  # type: ignore[assignment]
            if args.figure == "convergence":
                fig = plot.convergence(methods=args.methods or "loscb,qopt,bama",
                                       paths=args.paths.split(","), reference=reference,
                                       progress=progress, **settings)
            else:
                if args.paths is not None:
                    settings["paths"] = args.paths
                fig = plot.compare(methods=args.methods, reference=reference,
                                   progress=progress, **settings)
        fig.savefig(args.output, dpi=args.dpi)
    except (TypeError, ValueError) as e:
        sys.stderr.write(f"{PROG}: {_rename(str(e))}\n")
        return 2
    except PricingError as e:
        sys.stderr.write(f"{PROG}: {e}\n")
        return 1
    except OSError as e:
        sys.stderr.write(f"{PROG}: {args.output}: {e.strerror or e}\n")
        return 1
    if not args.quiet:
        sys.stderr.write(f"wrote {args.output}\n")
    return 0


def _show(message: Any, category: Any, filename: str, lineno: int, file: Any = None,
          line: Any = None) -> None:
    sys.stderr.write(f"{category.__name__}: {message}\n")
