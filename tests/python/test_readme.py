"""The README's Python session runs as written and shows what it prints;
its figure is in place and small."""

import contextlib
import io
import re

import numpy as np

from conftest import ROOT

README = (ROOT / "README.md").read_text(encoding="utf-8")


def session():
    section = README.split("## Python: the package `vudeviva`", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert len(blocks) == 1
    return blocks[0]


def test_the_session_runs_and_shows_its_results():
    namespace = {}
    with contextlib.redirect_stdout(io.StringIO()) as out:
        exec(compile(session(), "README.md", "exec"), namespace)
    r, q, put, c = (namespace[k] for k in ("r", "q", "put", "c"))
    text = session()
    assert f"array({np.array2string(r.fprice[:3], separator=', ')})" in text
    assert f"# {r.summary()!r}" in text and f"'{r.message}'" in text
    assert r.bprice is None
    assert f"{put.summary()['FPrice'].mean!r}" in text
    for name in ("BPrice", "FPrice"):
        assert f"{q.summary()[name].mean:.6f}" in text
    assert [x.status for x in c] == ["ok", "ok"]
    printed = out.getvalue().splitlines()
    assert printed[0].startswith("#Compilation payoff error : waiting for closing parenthesis")
    assert printed[1] == "strike: 3 values for 2 assets (give 1 or 2)"


def test_the_figure_is_in_place_and_small():
    assert "](docs/convergence.png)" in README
    png = ROOT / "docs" / "convergence.png"
    assert png.read_bytes()[:4] == b"\x89PNG" and png.stat().st_size < 150_000
    assert "-m vudeviva plot convergence" in README
