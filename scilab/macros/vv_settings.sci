function s = vv_settings(fname, pairs, names, defaults)
    // Settings of a list constructor: the defaults, overridden by the name,
    // value pairs the caller gave. Names are those of the command line's
    // options ("basis-dim" or "basis_dim").
    //   s = vv_settings("vv_model", list("spot", 90), ["spot", "rate"], list(100, 0.05))
    s = struct();
    for k = 1:size(names, "*")
        s(strsubst(names(k), "-", "_")) = defaults(k);
    end
    if modulo(length(pairs), 2) <> 0 then
        error(msprintf("%s: settings come in name, value pairs.", fname));
    end
    for k = 1:2:length(pairs)
        name = pairs(k);
        if type(name) <> 10 | size(name, "*") <> 1 then
            error(msprintf("%s: argument %d: a setting name is expected.", fname, k));
        end
        key = strsubst(name, "-", "_");
        if ~or(strsubst(names, "-", "_") == key) then
            error(msprintf("%s: unknown setting ""%s"" (known: %s).", fname, name, ..
                           strcat(names, ", ")));
        end
        s(key) = pairs(k + 1);
    end
endfunction
