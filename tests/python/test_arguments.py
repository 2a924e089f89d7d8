"""Arguments are checked before anything is priced: a wrong name or type
is a TypeError, a wrong value a ValueError, each naming the argument; the
shapes the command line takes (a number, a sequence, an array, its own
text) all give the same request."""

import numpy as np
import pytest

import vudeviva as vv
from vudeviva import _core


@pytest.fixture
def no_pricing(monkeypatch):
    def refuse(*args, **kwargs):
        raise AssertionError("priced")
    monkeypatch.setattr(_core, "run", refuse)


@pytest.mark.parametrize("kwargs, error, text", [
    ({"method": "nope"}, ValueError, "method: unknown method 'nope' (available: bama"),
    ({"method": 3}, TypeError, "method: a str"),
    ({"path": 10}, TypeError, "unknown setting 'path' (did you mean 'paths'?)"),
    ({"basis-dim": 4}, TypeError, "did you mean 'basis_dim'?"),
    ({"paths": "abc"}, ValueError, "paths: 'abc' is not an integer"),
    ({"paths": 1.5}, TypeError, "paths: an integer is expected, not float 1.5"),
    ({"paths": True}, TypeError, "paths: an integer is expected"),
    ({"paths": 2 ** 31}, ValueError, "paths: 2147483648 is out of range"),
    ({"reps": 0}, ValueError, "reps: 0 must be at least 1"),
    ({"threads": -1}, ValueError, "threads: -1 must be at least 0"),
    ({"rate": "0x10"}, ValueError, "rate: '0x10' is not a decimal number"),
    ({"rate": "1e400"}, ValueError, "rate: '1e400' is out of range"),
    ({"rate": [0.05]}, TypeError, "rate: a number is expected"),
    ({"spot": [100, float("nan")]}, ValueError, "spot: nan is not a finite number"),
    ({"spot": []}, ValueError, "spot: no value"),
    ({"spot": "100,,100"}, ValueError, "spot: empty value"),
    ({"spot": ["100", "100"]}, TypeError, "spot: numbers are expected, not str"),
    ({"vol": np.array(["a", "b"])}, TypeError, "vol: numbers are expected"),
    ({"vol": np.ones((2, 2))}, ValueError, "vol: an array of 2 dimensions"),
    ({"strike": [100, 90, 80]}, ValueError, "strike: 3 values for 2 assets (give 1 or 2)"),
    ({"corr": [0.1, 0.2]}, ValueError, "corr: 2 values for 2 assets (give 1, 1 pair or a 2 x 2"),
    ({"corr": np.eye(3)}, ValueError, "corr: a 3 x 3 matrix for 2 assets"),
    ({"corr": [[1, 0.3], [0, 1]]}, ValueError,
     "corr: the 2 x 2 matrix is not symmetric (row 1, column 2 is 0.3, row 2, column 1 is 0)"),
    ({"corr": [1, 0.3, 0.25, 1]}, ValueError, "row 2, column 1 is 0.25)"),
    ({"payoff": 3}, TypeError, "payoff: a str or bytes is expected"),
    ({"payoff": "max(s1\0-100;0)"}, ValueError, "payoff: the text holds a NUL character"),
    ({"generator": b"MRGK5"}, TypeError, "generator: a str is expected"),
    ({"model": "x"}, TypeError, "model: a vudeviva.Model is expected"),
    ({"progress": "yes"}, TypeError, "progress: True or False"),
])
def test_a_wrong_argument_is_refused_before_pricing(no_pricing, kwargs, error, text):
    kwargs = dict(kwargs)
    method = kwargs.pop("method", "loscb")
    with pytest.raises(error) as failure:
        vv.price(method, **kwargs)
    assert text in str(failure.value)


@pytest.mark.parametrize("make, error, text", [
    (lambda: vv.Model(vol=[0.2, 0.3, 0.4]), ValueError, "vol: 3 values for 2 assets"),
    (lambda: vv.Model(spot=[100, 100, 100], corr=[0.1, 0.2]), ValueError, "corr: 2 values"),
    (lambda: vv.Model(rate=None), TypeError, "rate: a number is expected"),
    (lambda: vv.Option(dates=10.0), TypeError, "dates: an integer is expected"),
    (lambda: vv.Option(payoff=None), TypeError, "payoff"),
])
def test_the_records_check_their_fields(make, error, text):
    with pytest.raises(error, match=text):
        make()


def test_compare_checks_every_request_before_pricing(no_pricing):
    with pytest.raises(ValueError, match="method: unknown method 'nope'"):
        vv.compare(methods=["loscb", "nope"])
    with pytest.raises(ValueError, match="methods: empty name"):
        vv.compare(methods="loscb,,qopt")


@pytest.mark.parametrize("corr", [
    0.3, [0.3, 0.3, 0.3], "0.3", np.full(3, 0.3), [[1, 0.3, 0.3], [0.3, 1, 0.3], [0.3, 0.3, 1]],
    np.array([[0, 0.3, 0.3], [0.3, 0, 0.3], [0.3, 0.3, 0]]),  # the diagonal is not read
    [1, 0.3, 0.3, 0.3, 1, 0.3, 0.3, 0.3, 1],  # the matrix row by row, as on the command line
])
def test_every_form_of_a_correlation_expands_alike(corr):
    q = vv.request("loscb", spot=[100, 100, 100], corr=corr)
    assert q.correlation == (1, 0.3, 0.3, 0.3, 1, 0.3, 0.3, 0.3, 1)


@pytest.mark.parametrize("spot", [[36.0], 36, "36", (36,), np.array([36.0]), np.int64(36)])
def test_every_form_of_a_vector_gives_the_same_request(spot):
    q = vv.request("loscb", spot=spot, strike=np.array([40]), dividend=0)
    assert q.spot == (36.0,) and q.strike == (40.0,) and q.dividend == (0.0,)
    assert q.basket == (1.0,) and q.basis == "CanD1"


def test_a_request_keeps_the_derived_defaults_of_its_dimension():
    q = vv.request("qopt", spot=[100] * 3)
    assert q.basket == (1 / 3,) * 3 and q.basis == "CanD3"
    assert (q.cells, q.paths, q.reps) == (200, 20000, 2)
    assert q.tess_dir.endswith("data/tesselations/")
    assert vv.request(q.settings()) == q
    assert q.replace(paths=10).paths == 10
    assert vv.request("loscb", spot=[100] * 12).basis == "CanD10"


def test_keywords_override_the_records_fields():
    model = vv.Model(dividend=0.05, corr=0.1)
    option = vv.Option(strike=[100, 90], payoff="PutMin")
    q = vv.request("loscb", model, option, strike=80, spot=[100, 100, 100], corr=0.2, reps=None)
    assert q.strike == (80.0,) * 3 and q.dividend == (0.05,) * 3 and q.payoff == "PutMin"
    assert q.corr == (0.2,) and q.reps == 10
    assert vv.request(q, paths=10) == q.replace(paths=10)
    with pytest.raises(ValueError, match="strike: 2 values for 3 assets"):
        vv.request("loscb", model, option, spot=[100, 100, 100])


def test_the_defaults_of_a_method():
    assert vv.defaults("brgl")["mesh_points"] == 200
    assert vv.defaults("loscb")["paths"] == 50000
    with pytest.raises(ValueError, match="method"):
        vv.defaults("nope")


def test_requests_and_results_travel_to_other_processes():
    import pickle
    r = vv.price("raq", paths=500, reps=2)
    again = pickle.loads(pickle.dumps(r))
    assert again.request == r.request and again.to_dict() == r.to_dict()
    assert vv.price(again.request).fprice.tolist() == r.fprice.tolist()
