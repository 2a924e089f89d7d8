"""The library's errors and warnings as Python sees them: an #Error raises
PricingError (the text in .message, the zero prices in .result), a price
that is not finite too, a #Warning is a PricingWarning and the prices stand."""

import math
import warnings

import pytest

import vudeviva as vv

SMALL = {"reps": 2, "paths": 500}


@pytest.mark.parametrize("method, settings, text", [
    ("loscb", {"payoff": "Nope"},
     "#Error : Unknown payoff or compilation payoff error (Nope)#End(2)"),
    ("loscb", {"basis": "CanD99"}, "#Error : Unknown basis (CanD99)"),
    ("qopt", {"tess_name": "nofile"}, "nofile unknown.#End(2)"),
    ("bama", {"spot": [100, 0]}, "#Error : Black&Scholes spots must be >0.#End(2)"),
    ("loscb", {"generator": "FOO"}, "#Error : Unknown pseudo-random generator (FOO)"),
])
def test_an_error_raises_with_the_librarys_message(method, settings, text):
    with pytest.raises(vv.PricingError) as failure:
        vv.price(method, **SMALL, **settings)
    error = failure.value
    assert text in error.message and str(error) == error.message
    assert error.result is not None and error.result.failed
    for prices in error.result.prices().values():
        assert all(p == 0 for p in prices)


def test_a_price_that_is_not_finite_raises_naming_it():
    with pytest.raises(vv.PricingError, match="FPrice is not a finite number in repetitions 1-2"):
        vv.price("loscb", payoff="s1^1000", **SMALL)


def test_a_warning_is_a_pricing_warning_and_the_prices_stand():
    with pytest.warns(vv.PricingWarning, match="Few in-the-monney paths at time 8") as caught:
        r = vv.price("loscb", strike=250, reps=2, paths=2000)
    assert caught[0].filename == __file__  # points at the caller
    assert r.status == "warning" and r.has_warning and not r.failed
    assert all(math.isfinite(p) for p in r.fprice)


def test_a_clean_pricing_warns_nothing():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        r = vv.price("loscb", **SMALL)
    assert r.message == "#All right.#End(2)" and r.status == "ok"


def test_compare_goes_on_past_a_failed_method_and_warns_of_it():
    with pytest.warns(vv.PricingWarning) as caught:
        comparison = vv.compare(methods="loscb,qopt", tess_name="nofile", **SMALL)
    assert [r.status for r in comparison] == ["ok", "error"]
    assert comparison.failed
    assert [str(w.message) for w in caught] == [f"qopt: {comparison['qopt'].message}"]
    text = repr(comparison)
    assert "qopt: #Error : Tesselation" in text and "ok" in text.splitlines()[1]


def test_the_summary_follows_the_command_lines_statistics():
    s = vv.Statistics.of([1.0, 2.0, 4.0])
    assert s.count == 3 and s.mean == 7.0 / 3
    sd = math.sqrt(((1 - s.mean) ** 2 + (2 - s.mean) ** 2 + (4 - s.mean) ** 2) / 2)
    assert s.sd == sd and s.se == sd / math.sqrt(3.0)
    assert s.ci95 == (s.mean - 1.96 * s.se, s.mean + 1.96 * s.se)
    # Finite prices whose sum or squares overflow keep a finite mean and spread.
    big = vv.Statistics.of([1.5e308, 1.7e308])
    assert big.mean == 1.5e308 / 2 + 1.7e308 / 2 and math.isfinite(big.sd)
    assert math.isclose(big.sd, math.sqrt(2) * 0.1e308)
    one = vv.Statistics.of([5.0])
    assert one.mean == 5.0 and math.isnan(one.sd) and one.as_dict()["stddev"] is None
