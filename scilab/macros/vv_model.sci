function B = vv_model(varargin)
    // The Black-Scholes list of the pricing functions (their second
    // argument), with the command line's defaults: two assets at 100, rate
    // 0.05, dividend yields 0.10, volatilities 0.20, no correlation.
    //   B = vv_model("spot", [100 90 80], "vol", [0.2 0.25 0.3], "corr", 0.3)
    // One value of "dividend" or "vol" applies to every asset; "corr" is one
    // value for every pair, a column of the d(d-1)/2 pairs (1,2), (1,3), ...,
    // (d-1,d), or a symmetric d x d matrix.
    s = vv_settings("vv_model", varargin, ["spot", "rate", "dividend", "vol", "corr"], ..
                    list([100; 100], 0.05, 0.10, 0.20, 0));
    d = size(s.spot, "*");
    B = tlist(["BlackScholes", "BS_Dimension", "Spot", "Rate", "Dividend", "Volatility", ..
               "Correlation"], ..
              d, matrix(s.spot, d, 1), s.rate, vv_per_asset("vv_model", "dividend", s.dividend, d), ..
              vv_per_asset("vv_model", "vol", s.vol, d), s.corr);
endfunction
