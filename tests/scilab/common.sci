// Shared by the Scilab tests (run by ctest as scilab-cli -nwni -nb -quit -f
// FILE, with VUDEVIVA_SCILAB the toolbox directory and VUDEVIVA_PRICE the
// command-line tool): loads the toolbox, and prices through the command
// line, which calls the library directly, for the library's own numbers.
exec(getenv("VUDEVIVA_SCILAB") + "/loader.sce", -1);

// Values for the command line: comma-separated, every digit kept.
function s = vv_cli_values(v)
    s = strcat(msprintf("%.17g\n", double(v(:))), ",");
endfunction

// The command line of the same request as the three lists.
function args = vv_cli_arguments(method, M, B, O)
    args = method + " --spot " + vv_cli_values(B.Spot) + " --rate " + vv_cli_values(B.Rate) + ..
           " --dividend " + vv_cli_values(B.Dividend) + " --vol " + vv_cli_values(B.Volatility) + ..
           " --corr " + vv_cli_values(B.Correlation) + " --payoff ''" + O.PayOff + "''" + ..
           " --maturity " + vv_cli_values(O.Maturity) + " --dates " + vv_cli_values(O.Number_Dates) + ..
           " --basket " + vv_cli_values(O.Basket) + " --strike " + vv_cli_values(O.Strike);
    options = ["Number_Repetitions", "reps"; "Number_Paths", "paths"; ..
               "Generator_Name", "generator"; "Number_Cells", "cells"; ..
               "Number_Batches", "batches"; "Number_Mesh_Points", "mesh-points"; ..
               "Basis_Name", "basis"; "Basis_Dimension", "basis-dim"; ..
               "PayOff_Regressor_Start", "regressor-start"; "Antithetic", "antithetic"; ..
               "Tesselation_Directory", "tess-dir"; "Tesselation_Name", "tess-name"];
    fields = M(1);
    for k = 2:size(fields, "*")
        value = M(fields(k));
        if type(value) <> 10 then
            value = vv_cli_values(value);
        end
        args = args + " --" + options(find(options(:, 1) == fields(k)), 2) + " ''" + value + "''";
    end
endfunction

// The prices and message of the request from the command line's JSON
// report; available is %f when the command line refuses the request.
function [available, bprice, fprice, message] = vv_reference(method, M, B, O)
    [out, status, stderr] = unix_g(getenv("VUDEVIVA_PRICE") + " " + vv_cli_arguments(method, M, B, O) + ..
                           " --format json --quiet");
    available = status <> 2;
    bprice = [];
    fprice = [];
    message = "";
    if ~available then
        return
    end
    bprice = vv_json_vector(out, "BPrice");
    fprice = vv_json_vector(out, "FPrice");
    line = out(grep(out, """message"": "));
    message = evstr(strsubst(strsubst(line(1), "/^ *""message"": /", "", "r"), "/,$/", "", "r"));
endfunction

// The numbers of "field": [ ... ] in the report's "prices" block.
function v = vv_json_vector(out, field)
    v = [];
    first = grep(out, """" + field + """: [");
    if first == [] then
        return
    end
    k = first(1) + 1;
    while strindex(out(k), "]") == []
        v = [v; strtod(strsubst(out(k), ",", ""))];
        k = k + 1;
    end
endfunction

// The console text of an instruction run in the caller's context.
function text = vv_console(instruction)
    file = TMPDIR + "/vudeviva_console.txt";
    if isfile(file) then
        deletefile(file);
    end
    id = diary(file, "new");
    execstr(instruction, "errcatch");
    diary(id, "close");
    text = "";
    if isfile(file) then
        lines = mgetl(file);
        if lines <> [] then
            text = strsubst(strcat(lines, ascii(10)), ascii(13), "");
        end
    end
endfunction
