function s = vv_summary(r)
    // The figures of a result list as a struct: its type, the repetitions,
    // the message, the names of its prices ("BPrice" and/or "FPrice") and
    // per price a struct of its count, mean, sample standard deviation sd,
    // standard error se and 95% interval ci = mean -/+ 1.96 se (sd, se and ci
    // are %nan with fewer than 2 repetitions), as the command line reports.
    //   s = vv_summary(r); mprintf("%.4f +/- %.4f\n", s.FPrice.mean, s.FPrice.se)
    fields = [];
    if or(type(r) == [16, 17]) then
        fields = r(1);
    end
    if fields == [] | type(fields) <> 10 | ~or(fields(1) == ["BaMa_Price", "BrGl_Price", ..
            "LoScB_Price", "LoScBN_Price", "LoScBH_Price", "RaQ_Price", "TsRoB_Price", "QOpt_Price"]) then
        error("vv_summary: a result of a pricing function is expected.");
    end
    prices = fields(fields == "BPrice" | fields == "FPrice");
    s = struct("type", fields(1), "repetitions", size(r(prices(1)), "*"), "message", r.Message, ..
               "prices", prices);
    for f = prices
        s(f) = vv_statistics(r(f));
    end
endfunction
