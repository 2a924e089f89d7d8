// A payoff given as a formula over the asset prices s1 ... sd: a spread
// call, then the max-call written out, which prices exactly as its name.
function demo_formula_payoff()
    B = vv_model("spot", [100 95], "vol", [0.25 0.2], "corr", 0.5);
    spread = vv_option(B, "payoff", "K=5@max(s1-s2-K;0)", "maturity", 1, "dates", 5);
    mprintf("Spread call max(s1 - s2 - 5, 0), two assets at 100 and 95, correlation 0.5\n");
    for method = ["tsrob", "loscbh"]
        disp(vv_price(method, B, spread, "reps", 4, "paths", 20000, "quiet", %t));
    end

    named = vv_option(B, "payoff", "CallMax", "maturity", 1, "dates", 5);
    formula = vv_option(B, "payoff", "K=100@max(max(s1;s2)-K;0)", "maturity", 1, "dates", 5);
    a = vv_price("tsrob", B, named, "reps", 2, "paths", 10000, "quiet", %t);
    b = vv_price("tsrob", B, formula, "reps", 2, "paths", 10000, "quiet", %t);
    mprintf("\nCallMax by its name:   FPrice %.6f %.6f\n", a.FPrice');
    mprintf("CallMax as a formula:  FPrice %.6f %.6f\n", b.FPrice');
    mprintf("The same prices: %s\n", string(and(a.FPrice == b.FPrice)));
endfunction
demo_formula_payoff();
clear demo_formula_payoff;
