function r = vv_price(method, B, O, varargin)
    // One pricing in one call: the method list built from the settings, as
    // vv_method takes them, then the method's function on B and O.
    //   r = vv_price("loscb", B, O, "reps", 4, "paths", 20000, "quiet", %t)
    // Two settings of their own: "quiet", %t prints no progress lines, and
    // "threads", n prices on n threads (vv_threads) and then goes back to
    // the count before. The result is the method's result list.
    [pairs, quiet, threads] = vv_convenience_settings("vv_price", varargin);
    M = vv_method(method, B, pairs(:));
    r = vv_run(method, M, B, O, quiet, threads);
endfunction
