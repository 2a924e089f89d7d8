// Settings of a list constructor: the defaults, overridden by the name,
// value pairs the caller gave. Names are those of the command line's
// options ("basis-dim" or "basis_dim").
function s = vv_settings(fname, pairs, names, defaults)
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

// One value for every asset, or d values: a column of d values.
function v = vv_per_asset(fname, name, v, d)
    if size(v, "*") == 1 then
        v = v * ones(d, 1);
    elseif size(v, "*") == d then
        v = matrix(v, d, 1);
    else
        error(msprintf("%s: %s: 1 or %d values expected, not %d.", fname, name, d, size(v, "*")));
    end
endfunction

// The number of assets of a Black-Scholes list.
function d = vv_dimension(fname, B)
    if typeof(B) <> "BlackScholes" then
        error(msprintf("%s: a Black-Scholes list (vv_model) is expected.", fname));
    end
    d = double(B.BS_Dimension);
endfunction
