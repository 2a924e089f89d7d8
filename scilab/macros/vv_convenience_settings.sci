function [pairs, quiet, threads] = vv_convenience_settings(fname, pairs)
    // The settings "quiet" and "threads" of the conveniences taken out of the
    // name, value pairs; the others are left for the method lists.
    //   [pairs, quiet, threads] = vv_convenience_settings("vv_price", list("quiet", %t))
    quiet = %f;
    threads = [];
    if modulo(length(pairs), 2) <> 0 then
        error(msprintf("%s: settings come in name, value pairs.", fname));
    end
    k = 1;
    while k < length(pairs)
        name = pairs(k);
        value = pairs(k + 1);
        if type(name) <> 10 | size(name, "*") <> 1 then
            error(msprintf("%s: argument %d: a setting name is expected.", fname, k));
        end
        if name == "quiet" then
            if type(value) <> 4 | size(value, "*") <> 1 then
                error(msprintf("%s: quiet: %%t or %%f is expected.", fname));
            end
            quiet = value;
        elseif name == "threads" then
            if type(value) <> 1 | size(value, "*") <> 1 | value < 0 | value <> round(value) then
                error(msprintf("%s: threads: a whole number from 0 up is expected.", fname));
            end
            threads = value;
        else
            k = k + 2;
            continue
        end
        pairs(k + 1) = null();
        pairs(k) = null();
    end
endfunction
