// The eight methods on the Bermudan max-call of two assets: the command
// line's compare table, and with graphics each price with its 95% interval.
function demo_compare_maxcall()
    B = vv_model("spot", [100 100], "vol", 0.2, "corr", 0.3);
    O = vv_option(B, "payoff", "CallMax", "strike", 100, "maturity", 3, "dates", 10);
    mprintf("Bermudan max-call on two assets at 100, strike 100, maturity 3, 10 dates\n\n");
    // 3 repetitions of 10000 paths for every method (brgl on 50 mesh points).
    T = vv_compare(B, O, "reps", 3, "paths", 10000, "mesh-points", 50, "quiet", %t);
    // The lower estimates (FPrice, or bama's BPrice) should agree.
    low = T.fprice_mean;
    low(isnan(low)) = T.bprice_mean(isnan(low));
    se = T.fprice_se;
    se(isnan(se)) = T.bprice_se(isnan(se));
    mprintf("\nThe exercise-policy estimates span %.4f to %.4f\n", min(low), max(low));
    if or(getscilabmode() == ["STD"; "NW"]) then
        f = scf();
        f.figure_name = "vudeviva: the methods on the max-call";
        n = size(low, "*");
        plot2d(1:n, low, style=-9, rect=[0, min(low - 2 * se) - 0.1, n + 1, max(low + 2 * se) + 0.1]);
        for k = 1:n
            xsegs([k; k], [low(k) - 1.96 * se(k); low(k) + 1.96 * se(k)]);
        end
        a = gca();
        a.x_ticks = tlist(["ticks", "locations", "labels"], 1:n, T.method');
        xtitle("Max-call price by method, with 95% intervals", "", "price");
    end
endfunction
demo_compare_maxcall();
clear demo_compare_maxcall;
