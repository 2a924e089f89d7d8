function M = vv_method(method, varargin)
    // The method list of a pricing function (its first argument), with the
    // command line's defaults: 10 repetitions of 50000 paths, generator
    // MRGK5, basis CanD<d> of dimension 10 with the payoff as a regressor from
    // date 0, plain Brownian bridge, 100 cells or mesh points, 10 batches, the
    // default tesselation among the shipped ones; brgl 5 repetitions of 2000
    // paths on 200 mesh points, raq 3 repetitions and qopt 2, both of 20000
    // paths on 200 cells.
    //   M = vv_method("loscb", B, "basis", "HerD2", "basis-dim", 6, "paths", 20000)
    // B, the Black-Scholes list, gives d for the default basis (2 without it).
    // Each method takes the settings of its own fields only.
    d = 2;
    pairs = varargin;
    if length(pairs) > 0 then
        if type(pairs(1)) == 16 then
            d = vv_dimension("vv_method", pairs(1));
            pairs(1) = null();
        end
    end
    [own, fields, defaults] = vv_method_settings(method, d);
    s = vv_settings("vv_method", pairs, own, defaults);
    M = tlist(fields);
    for k = 1:size(own, "*")
        M(fields(k + 1)) = s(strsubst(own(k), "-", "_"));
    end
endfunction
