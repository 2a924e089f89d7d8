function vv_display(r)
    // The display of every result list: per price its mean, standard
    // deviation, standard error and 95% interval (the command line's
    // figures), the repetitions and the message.
    //   vv_display(loscb(M, B, O))
    s = vv_summary(r);
    mprintf("  %s: %d %s\n", s.type, s.repetitions, ..
            vv_plural(s.repetitions, "repetition", "repetitions"));
    for f = s.prices
        t = s(f);
        mprintf("  %s   mean %s  sd %s  se %s  95%% CI [%s, %s]\n", f, vv_number("%.6f", t.mean), ..
                vv_number("%.6g", t.sd), vv_number("%.6g", t.se), vv_number("%.6f", t.ci(1)), ..
                vv_number("%.6f", t.ci(2)));
    end
    mprintf("  Message  %s\n", s.message);
endfunction
