function T = vv_compare(B, O, varargin)
    // Prices the option O on the model B with several methods, each with its
    // own defaults, and prints the command line's compare table: per method
    // the repetitions, the paths, the mean and standard error of each price,
    // the wall time, the time per path and date step and a status ("ok",
    // "warning" or "error"; the messages of the methods that are not "ok"
    // follow the table).
    //   T = vv_compare(B, O, "methods", ["loscb", "tsrob"], "reps", 4, "quiet", %t)
    // "methods" chooses the methods (all eight by default); any other
    // setting of vv_method holds for every chosen method that has it, and
    // "quiet" and "threads" are those of vv_price. T is a struct of columns,
    // one row per method: method, reps, paths, bprice_mean, bprice_se,
    // fprice_mean, fprice_se (%nan for a price the method has not),
    // seconds, ns_per_path_date, status, message; T.results holds the result
    // lists and T.text the lines printed.
    [pairs, quiet, threads] = vv_convenience_settings("vv_compare", varargin);
    methods = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"];
    k = 1;
    while k < length(pairs)
        if type(pairs(k)) == 10 & pairs(k) == "methods" then
            methods = pairs(k + 1);
            if type(methods) <> 10 | methods == [] then
                error("vv_compare: methods: a row of method names is expected.");
            end
            methods = matrix(methods, 1, -1);
            pairs(k + 1) = null();
            pairs(k) = null();
        else
            k = k + 2;
        end
    end
    d = vv_dimension("vv_compare", B);
    // Every list is built, and so checked, before anything is priced; a
    // setting no chosen method has is refused.
    lists = list();
    used = zeros(1, length(pairs));
    for m = methods
        own = vv_method_settings(m, d);
        mine = list();
        for k = 1:2:length(pairs)
            if type(pairs(k)) == 10 & or(strsubst(own, "-", "_") == strsubst(pairs(k), "-", "_")) then
                mine($ + 1) = pairs(k);
                mine($ + 1) = pairs(k + 1);
                used(k) = 1;
            end
        end
        lists($ + 1) = vv_method(m, B, mine(:));
    end
    for k = 1:2:length(pairs)
        if used(k) == 0 then
            if type(pairs(k)) <> 10 | size(pairs(k), "*") <> 1 then
                error(msprintf("vv_compare: argument %d: a setting name is expected.", k + 2));
            end
            error(msprintf("vv_compare: unknown setting ""%s"" (or none of the methods has it).", ..
                           pairs(k)));
        end
    end
    n = size(methods, "*");
    T = struct("method", matrix(methods, n, 1), "reps", zeros(n, 1), "paths", zeros(n, 1), ..
               "bprice_mean", %nan * ones(n, 1), "bprice_se", %nan * ones(n, 1), ..
               "fprice_mean", %nan * ones(n, 1), "fprice_se", %nan * ones(n, 1), ..
               "seconds", zeros(n, 1), "ns_per_path_date", zeros(n, 1), ..
               "status", emptystr(n, 1), "message", emptystr(n, 1));
    T.results = list();
    for i = 1:n
        if ~quiet then
            mprintf("%s: ", methods(i));
        end
        tic();
        r = vv_run(methods(i), lists(i), B, O, quiet, threads);
        T.seconds(i) = toc();
        T.results(i) = r;
    end
    widths = [9, 6, 8, 24, 24, 9, 14];
    lines = vv_row(["Method", "Reps", "Paths", "BPrice mean ± se", "FPrice mean ± se", ..
                    "Time s", "ns/path-date", "Status"], widths);
    notes = [];
    for i = 1:n
        r = T.results(i);
        s = vv_summary(r);
        cells = ["-", "-"];
        bad = [];
        for f = s.prices
            t = s(f);
            column = 1 + bool2s(f == "FPrice");
            cells(column) = vv_number("%.6f", t.mean) + " ± " + vv_number("%.6f", t.se);
            if f == "BPrice" then
                T.bprice_mean(i) = t.mean;
                T.bprice_se(i) = t.se;
            else
                T.fprice_mean(i) = t.mean;
                T.fprice_se(i) = t.se;
            end
            wrong = find(~(abs(r(f)) < %inf));
            if wrong <> [] then
                bad = [bad; methods(i) + ": " + f + " is not a finite number in " + ..
                       vv_plural(size(wrong, "*"), "repetition ", "repetitions ") + vv_ranges(wrong)];
            end
        end
        paths = double(lists(i).Number_Paths);
        work = s.repetitions * paths * (double(O.Number_Dates) - 1);
        T.reps(i) = s.repetitions;
        T.paths(i) = paths;
        T.ns_per_path_date(i) = %nan;
        if work > 0 then
            T.ns_per_path_date(i) = T.seconds(i) * 1e9 / work;
        end
        T.message(i) = r.Message;
        warned = strindex(r.Message, "#Warning") <> [];
        if strindex(r.Message, "#Error") <> [] | bad <> [] then
            T.status(i) = "error";
        elseif warned then
            T.status(i) = "warning";
        else
            T.status(i) = "ok";
        end
        lines = [lines; vv_row([methods(i), string(s.repetitions), string(paths), cells, ..
                                vv_number("%.3f", T.seconds(i)), ..
                                vv_number("%.1f", T.ns_per_path_date(i)), T.status(i)], widths)];
        if T.status(i) <> "ok" then
            notes = [notes; methods(i) + ": " + r.Message];
        end
        notes = [notes; bad];
    end
    if notes <> [] then
        lines = [lines; ""; notes];
    end
    T.text = lines;
    mprintf("%s\n", lines);
endfunction

// A line of the table: each cell padded to its width, the last as it is.
function line = vv_row(cells, widths)
    line = "";
    for i = 1:size(cells, "*") - 1
        line = line + cells(i) + blanks(max(widths(i) - length(cells(i)), 1));
    end
    line = line + cells($);
endfunction

// "1-3, 7" for the repetitions 1, 2, 3 and 7.
function text = vv_ranges(r)
    text = "";
    i = 1;
    while i <= size(r, "*")
        j = i;
        while j < size(r, "*") & r(j + 1) == r(j) + 1
            j = j + 1;
        end
        if text <> "" then
            text = text + ", ";
        end
        text = text + string(r(i));
        if j > i then
            text = text + "-" + string(r(j));
        end
        i = j + 1;
    end
endfunction
