function d = vv_dimension(fname, B)
    // The number of assets of a Black-Scholes list.
    //   d = vv_dimension("vv_option", vv_model())
    if typeof(B) <> "BlackScholes" then
        error(msprintf("%s: a Black-Scholes list (vv_model) is expected.", fname));
    end
    d = double(B.BS_Dimension);
endfunction
