function text = vv_number(format, v)
    // A figure as the command line prints it: "n/a" when it is not a number.
    //   vv_number("%.6f", %nan)
    if isnan(v) then
        text = "n/a";
    else
        text = msprintf(format, v);
    end
endfunction
