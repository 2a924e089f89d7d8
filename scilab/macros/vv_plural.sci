function word = vv_plural(n, one, many)
    // The word for n things.
    //   vv_plural(1, "repetition", "repetitions")
    word = many;
    if n == 1 then
        word = one;
    end
endfunction
