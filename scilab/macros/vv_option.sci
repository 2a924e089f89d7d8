function O = vv_option(varargin)
    // The option list of the pricing functions (their third argument), with
    // the command line's defaults: the max-call "CallMax" of strike 100,
    // maturity 3, 10 exercise dates including today, basket weights 1/d.
    //   O = vv_option(B, "payoff", "PutBasket", "strike", 110, "dates", 11)
    // B, the Black-Scholes list, gives the number of assets d (2 without it).
    // One value of "strike" or "basket" applies to every asset.
    d = 2;
    pairs = varargin;
    if length(pairs) > 0 then
        if type(pairs(1)) == 16 then
            d = vv_dimension("vv_option", pairs(1));
            pairs(1) = null();
        end
    end
    s = vv_settings("vv_option", pairs, ["payoff", "maturity", "dates", "basket", "strike"], ..
                    list("CallMax", 3, 10, 1 / d, 100));
    O = tlist(["Option", "PayOff", "Maturity", "Number_Dates", "Basket", "Strike"], ..
              s.payoff, s.maturity, s.dates, vv_per_asset("vv_option", "basket", s.basket, d), ..
              vv_per_asset("vv_option", "strike", s.strike, d));
endfunction
