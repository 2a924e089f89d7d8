function v = vv_per_asset(fname, name, v, d)
    // One value for every asset, or d values: a column of d values.
    //   v = vv_per_asset("vv_model", "vol", 0.2, 3)
    if size(v, "*") == 1 then
        v = v * ones(d, 1);
    elseif size(v, "*") == d then
        v = matrix(v, d, 1);
    else
        error(msprintf("%s: %s: 1 or %d values expected, not %d.", fname, name, d, size(v, "*")));
    end
endfunction
