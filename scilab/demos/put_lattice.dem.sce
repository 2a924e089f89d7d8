// A Bermudan put on one asset, priced by Monte Carlo methods and by a
// binomial lattice (Cox-Ross-Rubinstein) exercised on the same dates.
function demo_put_lattice()
    spot = 100; strike = 100; rate = 0.05; dividend = 0; vol = 0.2; maturity = 1; dates = 11;
    B = vv_model("spot", spot, "rate", rate, "dividend", dividend, "vol", vol);
    O = vv_option(B, "payoff", "PutBasket", "strike", strike, "maturity", maturity, "dates", dates);

    // The lattice: 200 steps between two exercise dates.
    per_date = 200;
    n = per_date * (dates - 1);
    dt = maturity / n;
    u = exp(vol * sqrt(dt));
    p = (exp((rate - dividend) * dt) - 1 / u) / (u - 1 / u);
    discount = exp(-rate * dt);
    s = spot * u .^ (2 * (0:n) - n);
    v = max(strike - s, 0);
    for step = n - 1:-1:0
        v = discount * (p * v(2:$) + (1 - p) * v(1:$ - 1));
        if modulo(step, per_date) == 0 then
            v = max(v, strike - spot * u .^ (2 * (0:step) - step));
        end
    end
    lattice = v(1);

    mprintf("Bermudan put: spot %g, strike %g, rate %g, vol %g, maturity %g, %d dates\n", ..
            spot, strike, rate, vol, maturity, dates);
    mprintf("Lattice value (%d steps): %.4f\n\n", n, lattice);
    mprintf("Method   price     se       (price - lattice) / se\n");
    // The put's payoff is linear where it is positive: the regressions keep
    // it out of their basis.
    runs = list(list("loscb", "basis", "CanD1", "basis-dim", 4, "regressor-start", dates), ..
                list("tsrob", "basis", "CanD1", "basis-dim", 4, "regressor-start", dates), ..
                list("bama"), list("qopt"));
    for k = 1:length(runs)
        run = runs(k);
        r = vv_price(run(1), B, O, "reps", 4, "paths", 20000, run(2:$), "quiet", %t);
        s = vv_summary(r);
        t = s(s.prices($));
        mprintf("%-8s %.4f   %.4f   %+.2f\n", run(1), t.mean, t.se, (t.mean - lattice) / t.se);
    end
endfunction
demo_put_lattice();
clear demo_put_lattice;
