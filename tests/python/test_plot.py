"""The figures: convergence (price and interval against the paths, error
against time) and the compare chart render to PNG with the expected axes
and series, from Python and from the shell."""

import os
import subprocess
import sys

import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")

import vudeviva as vv  # noqa: E402
from conftest import PACKAGE_DIR  # noqa: E402

PNG = b"\x89PNG\r\n\x1a\n"


def legend(ax):
    return [t.get_text() for t in ax.get_legend().get_texts()]


def test_convergence_draws_each_price_against_paths_and_time(tmp_path):
    fig = vv.plot.convergence(methods=["loscb", "qopt"], paths=[500, 1000, 2000], reps=2,
                              reference=13.9)
    price, error = fig.axes
    assert price.get_xscale() == "log" and price.get_xlabel() == "paths per repetition"
    assert price.get_ylabel() == "price: mean and 95% interval"
    assert legend(price) == ["reference 13.9", "loscb", "qopt BPrice", "qopt FPrice"]
    assert len(price.containers) == 3  # one error-bar series per price
    for series in price.containers:
        assert list(series.lines[0].get_xdata()) == [500, 1000, 2000]
    assert (error.get_xscale(), error.get_yscale()) == ("log", "log")
    assert error.get_xlabel() == "seconds per repetition"
    assert error.get_ylabel() == "RMS error against the reference"
    assert [line.get_label() for line in error.lines] == ["loscb", "qopt BPrice", "qopt FPrice"]
    out = tmp_path / "conv.png"
    fig.savefig(out)
    assert out.read_bytes()[:8] == PNG


def test_convergence_without_reference_shows_the_spread():
    runs = vv.plot.convergence_runs(methods="loscb", paths=[500, 1000], reps=3)
    fig = vv.plot.convergence_figure(runs)
    price, error = fig.axes
    assert legend(price) == ["loscb"]
    assert error.get_ylabel() == "standard deviation of a repetition"
    assert list(error.lines[0].get_ydata()) == [r.summary()["FPrice"].sd for r in runs["loscb"]]


def test_compare_draws_one_interval_per_price(tmp_path):
    comparison = vv.compare(methods=["loscb", "brgl"], reps=2, paths=500, mesh_points=20)
    fig = vv.plot.compare(comparison, reference=13.9)
    (ax,) = fig.axes
    labels = [t.get_text().split(" (")[0] for t in ax.get_yticklabels()]
    assert labels == ["loscb", "brgl BPrice", "brgl FPrice"]
    assert ax.get_xlabel() == "price: mean and 95% interval"
    assert legend(ax) == ["reference 13.9"]
    mean = comparison["loscb"].summary()["FPrice"].mean
    assert ax.containers[0].lines[0].get_xdata()[0] == mean
    fig.savefig(tmp_path / "compare.png")
    assert (tmp_path / "compare.png").read_bytes()[:8] == PNG


def command(*args):
    env = dict(os.environ, PYTHONPATH=PACKAGE_DIR, MPLBACKEND="Agg")
    return subprocess.run([sys.executable, "-m", "vudeviva"] + list(args), env=env,
                          capture_output=True, text=True, timeout=120)


def test_the_shell_command_writes_the_figure(tmp_path):
    out = tmp_path / "conv.png"
    run = command("plot", "convergence", "--methods", "loscb,bama", "--paths", "500,1000",
                  "--reps", "2", "--spot", "100,90", "--corr", "0.2", "-q", "-o", str(out))
    assert run.returncode == 0, run.stderr
    assert out.read_bytes()[:8] == PNG
    run = command("plot", "compare", "--methods", "loscb", "--paths", "500", "--reps", "2",
                  "-o", str(tmp_path / "cmp.png"))
    assert run.returncode == 0, run.stderr
    assert "loscb" in run.stderr and "wrote" in run.stderr


@pytest.mark.parametrize("args, status, text", [
    (["plot", "convergence", "--strike", "1,2,3"], 2, "--strike: 3 values for 2 assets"),
    (["plot", "convergence", "--basis-dim", "x"], 2, "--basis-dim: 'x' is not an integer"),
    (["plot", "convergence", "--paths", "10,a"], 2, "--paths: 'a' is not an integer"),
    (["plot", "convergence", "--nope", "1"], 2, "unrecognized arguments: --nope"),
    (["plot", "convergence", "--methods", "loscb", "--paths", "200", "--payoff", "Nope"], 1,
     "#Error : Unknown payoff"),
])
def test_the_shell_command_reports_a_bad_line(tmp_path, args, status, text):
    run = command(*args, "-q", "-o", str(tmp_path / "x.png"))
    assert run.returncode == status
    assert text in run.stderr
    assert not (tmp_path / "x.png").exists()
