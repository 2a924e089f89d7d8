"""The package gives the command line's bits: the same request, priced
through vv.price and through vudeviva-price --format json, has the same
prices, statistics, message and inputs, for every method."""

import copy

import pytest

import vudeviva as vv

METHODS = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"]

# Small runs: the bits, not the prices, are under test.
SMALL = {"brgl": {"paths": 200, "mesh_points": 20}}
BERMUDAN_PUT = {"spot": [36], "strike": [40], "rate": 0.06, "dividend": [0], "maturity": 1,
                "dates": 11, "payoff": "PutBasket", "basis": "CanD1", "basis_dim": 4,
                "regressor_start": 11}


def comparable(document):
    """The document without the timings and the tesselation directory (the
    same shipped files, from the package's copy)."""
    doc = copy.deepcopy(document)
    for key in ("seconds", "ns_per_path_date"):
        doc.pop(key)
    doc["inputs"]["method"].pop("tesselation_directory")
    return doc


def test_the_methods_are_the_libraries():
    assert vv.methods() == METHODS


@pytest.mark.parametrize("case", ["example", "put"])
@pytest.mark.parametrize("method", METHODS)
def test_same_bits_as_the_command_line(cli, method, case):
    settings = {"reps": 2, "paths": 1000, **SMALL.get(method, {})}
    if case == "put":
        settings.update(BERMUDAN_PUT)
    expected = cli(method, **settings)
    assert not expected["error"], expected["message"]
    result = vv.price(method, **settings)
    assert comparable(result.to_dict()) == comparable(expected)
    for name, values in expected["prices"].items():
        got = result.fprice if name == "FPrice" else result.bprice
        assert got.tolist() == values  # exact floats


def test_model_and_option_objects_are_the_same_request(cli):
    model = vv.Model(spot=[100, 90], rate=0.04, dividend=[0.1, 0.05], vol=0.25, corr=0.3)
    option = vv.Option(payoff="PutMin", strike=[100, 95], maturity=1.0, dates=5)
    result = vv.price("tsrob", model, option, paths=2000, reps=3)
    expected = cli("tsrob", spot=[100, 90], rate=0.04, dividend=[0.1, 0.05], vol=0.25,
                   corr=0.3, payoff="PutMin", strike=[100, 95], maturity=1.0, dates=5,
                   paths=2000, reps=3)
    assert comparable(result.to_dict()) == comparable(expected)


@pytest.mark.parametrize("method", METHODS)
def test_the_defaults_are_the_command_lines(cli, method):
    # A negative spot fails every repetition at once, so the report shows
    # every default (repetitions and paths included) at no cost.
    expected = cli(method, spot=[-1, 100])
    with pytest.raises(vv.PricingError) as failure:
        vv.price(method, spot=[-1, 100])
    result = failure.value.result
    assert failure.value.message == expected["message"]
    assert "#Error : Black&Scholes spots must be >0." in failure.value.message
    assert comparable(result.to_dict()) == comparable(expected)
    assert result.request.tess_dir == vv.tesselation_directory()


def test_compare_is_the_command_lines_compare(cli):
    settings = {"reps": 2, "paths": 1000}
    comparison = vv.compare(methods=["loscb", "qopt"], **settings)
    for r in comparison:
        assert comparable(r.to_dict()) == comparable(cli(r.method, **settings))
    pytest.importorskip("pandas")
    frame = comparison.to_pandas()
    assert list(frame.index) == ["loscb", "qopt"]
    assert frame.loc["qopt", "bprice_mean"] == comparison["qopt"].summary()["BPrice"].mean
    assert list(frame["status"]) == ["ok", "ok"]


def test_a_batch_line_and_text_values_are_the_same_request():
    line = {"method": "loscb", "spot": "100,100", "reps": "2", "paths": 1000, "corr": "0"}
    a = vv.price(line)
    b = vv.price("loscb", spot=[100, 100], reps=2, paths=1000)
    assert a.fprice.tolist() == b.fprice.tolist()
    assert vv.request(line) == b.request
    assert vv.price(b.request).fprice.tolist() == b.fprice.tolist()
