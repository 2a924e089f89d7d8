"""vv.interval: the same prices as vv.price, the interval the command
line's --interval gives, and the errors of an interval not had."""

import json
import math
import os
import subprocess

import pytest

from conftest import PRICE

import vudeviva as vv

SMALL = dict(paths=2000, reps=2, threads=2)
BOUNDS = dict(lower_paths=3000, outer=30, inner=20)


def test_the_prices_are_those_of_the_pricing_alone():
    i = vv.interval("loscb", **SMALL, **BOUNDS)
    r = vv.price("loscb", **SMALL)
    assert (i.result.fprice == r.fprice).all()
    assert i.result.message == r.message
    assert i.lower_paths == 3000 and i.outer == 30 and i.inner == 20
    assert i.ci95[0] < i.lower and i.upper < i.ci95[1]
    assert i.gap == pytest.approx(i.upper - i.lower)
    assert i.message == ""
    assert i.holds(13.90)


def test_the_bits_of_the_command_lines_interval():
    if not os.access(PRICE, os.X_OK):
        pytest.skip(f"no command line at {PRICE}")
    i = vv.interval("qopt", **SMALL, **BOUNDS)
    args = [PRICE, "qopt", "--format", "json", "-q", "--interval"]
    for k, v in {**SMALL, **BOUNDS}.items():
        args += ["--" + k.replace("_", "-"), str(v)]
    out = subprocess.run(args, capture_output=True, text=True, timeout=120)
    assert out.returncode == 0, out.stderr
    doc = json.loads(out.stdout)
    for key in ("lower", "lower_se", "upper", "upper_se"):
        assert getattr(i, key) == doc["interval"][key]
    assert list(i.ci95) == doc["interval"]["ci95"]


def test_no_interval_is_an_error():
    with pytest.raises(vv.PricingError):
        vv.interval("loscb", spot=[-1, 100], **SMALL, **BOUNDS)
    for bad in (dict(lower_paths=0), dict(inner=-3), dict(outer=1.5), dict(seed=-1)):
        with pytest.raises(ValueError):
            vv.interval("loscb", **SMALL, **{**BOUNDS, **bad})
    # Another seed, another stream: other bounds of the same policy.
    a = vv.interval("loscbh", **SMALL, **BOUNDS)
    b = vv.interval("loscbh", **SMALL, **BOUNDS, seed=7)
    assert a.lower != b.lower and not math.isnan(b.upper)
