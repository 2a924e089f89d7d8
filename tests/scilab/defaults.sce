// The constructors' defaults are the command line's: every field of the
// three lists against the inputs of its JSON report (one repetition, the
// number the command line is asked for).
exec(get_absolute_file_path("defaults.sce") + "common.sci", -1);

// The value of "key" in the block "section" of the report's inputs: a
// number, a text, or the column of an array.
function v = vv_input(out, section, key)
    first = grep(out, """inputs"": {");
    from = first(1) + grep(out(first(1) + 1:$), """" + section + """: {");
    k = from(1) + grep(out(from(1) + 1:$), "/^ *""" + key + """: /", "r");
    line = strsubst(out(k(1)), "/^ *""[a-z_]+"": /", "", "r");
    if part(line, 1) == "[" then
        v = [];
        k = k(1) + 1;
        while strindex(out(k), "]") == []
            v = [v; strtod(strsubst(out(k), ",", ""))];
            k = k + 1;
        end
    else
        v = evstr(strsubst(line, "/,$/", "", "r"));
    end
endfunction

B = vv_model();
O = vv_option(B);
keys = ["Number_Paths", "paths"; "Generator_Name", "generator"; "Number_Cells", "cells"; ..
        "Number_Batches", "batches"; "Number_Mesh_Points", "mesh_points"; ..
        "Basis_Name", "basis"; "Basis_Dimension", "basis_dimension"; ..
        "PayOff_Regressor_Start", "regressor_start"; "Antithetic", "antithetic"; ..
        "Tesselation_Directory", "tesselation_directory"; "Tesselation_Name", "tesselation_name"];
for method = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"]
    M = vv_method(method);
    [out, status, stderr] = unix_g(getenv("VUDEVIVA_PRICE") + " " + method + ..
                           " --reps 1 --format json --quiet");
    assert_checkequal(status, 0);
    fields = M(1);
    for f = fields(3:$)
        expected = vv_input(out, "method", keys(find(keys(:, 1) == f), 2));
        if f == "Tesselation_Directory" then
            // The toolbox ships its own copy of the command line's grids.
            assert_checkequal(M(f), getenv("VUDEVIVA_SCILAB") + "/data/tesselations/");
            files = gsort(basename(findfiles(expected, "*.tes")));
            assert_checktrue(size(files, "*") > 0);
            assert_checkequal(gsort(basename(findfiles(M(f), "*.tes"))), files);
            for g = files'
                assert_checkequal(getmd5(M(f) + g + ".tes"), getmd5(expected + g + ".tes"));
            end
        else
            assert_checkequal(M(f), expected);
        end
    end
end

[out, status, stderr] = unix_g(getenv("VUDEVIVA_PRICE") + " loscb --reps 1 --paths 100 --format json --quiet");
assert_checkequal(B.BS_Dimension, vv_input(out, "model", "dimension"));
assert_checkequal(B.Spot, vv_input(out, "model", "spot"));
assert_checkequal(B.Rate, vv_input(out, "model", "rate"));
assert_checkequal(B.Dividend, vv_input(out, "model", "dividend"));
assert_checkequal(B.Volatility, vv_input(out, "model", "volatility"));
assert_checkequal(B.Correlation, vv_input(out, "model", "correlation"));
assert_checkequal(O.PayOff, vv_input(out, "option", "payoff"));
assert_checkequal(O.Maturity, vv_input(out, "option", "maturity"));
assert_checkequal(O.Number_Dates, vv_input(out, "option", "dates"));
assert_checkequal(O.Basket, vv_input(out, "option", "basket"));
assert_checkequal(O.Strike, vv_input(out, "option", "strike"));
