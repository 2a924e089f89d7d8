// Every function prices, returns its typed list with the type name and
// fields of its method, and gives the library's own numbers.
exec(get_absolute_file_path("pricing.sce") + "common.sci", -1);

B = vv_model("spot", [100 100], "corr", 0.2);
O = vv_option(B);
// Function, type name, price fields, method settings.
cases = list( ..
    list("bama", "BaMa_Price", "BPrice", list("reps", 2, "paths", 2000, "cells", 20, "batches", 5)), ..
    list("brgl", "BrGl_Price", ["BPrice", "FPrice"], list("reps", 2, "paths", 500, "mesh-points", 20)), ..
    list("loscb", "LoScB_Price", "FPrice", list("reps", 2, "paths", 2000, "basis-dim", 6)), ..
    list("loscbn", "LoScBN_Price", "FPrice", list("reps", 2, "paths", 2000, "basis-dim", 6, "antithetic", 1)), ..
    list("loscbh", "LoScBH_Price", "FPrice", list("reps", 2, "paths", 2000, "basis-dim", 6)), ..
    list("raq", "RaQ_Price", ["BPrice", "FPrice"], list("reps", 2, "paths", 2000, "cells", 20)), ..
    list("tsrob", "TsRoB_Price", ["BPrice", "FPrice"], list("reps", 2, "paths", 2000, "regressor-start", 3)), ..
    list("qopt", "QOpt_Price", ["BPrice", "FPrice"], list("reps", 2, "paths", 2000, "cells", 100)));

for k = 1:length(cases)
    [name, type_name, fields, settings] = cases(k)(:);
    M = vv_method(name, B, settings(:));
    execstr("r = " + name + "(M, B, O);");
    assert_checkequal(typeof(r), type_name);
    assert_checkequal(r(1), [type_name, fields, "Message"]);
    for f = fields
        assert_checkequal(size(r(f)), [2 1]);
    end
    assert_checkequal(type(r.Message), 10);

    [available, bprice, fprice, message] = vv_reference(name, M, B, O);
    assert_checktrue(available);
    assert_checkequal(r.Message, message);
    assert_checkequal(strindex(message, "#Error"), []);
    if or(fields == "BPrice") then
        assert_checkequal(r.BPrice, bprice);
    end
    if or(fields == "FPrice") then
        assert_checkequal(r.FPrice, fprice);
    end
    for f = fields
        assert_checktrue(r(f) > 0);
    end
end

// Integers typed as int32 read like plain numbers; a formula payoff and a
// library error travel in the message.
M = vv_method("loscb", B, "reps", 2, "paths", 2000, "basis-dim", 6);
r = loscb(M, B, O);
M32 = M;
M32.Number_Paths = int32(2000);
M32.Basis_Dimension = int8(6);
assert_checkequal(loscb(M32, B, O).FPrice, r.FPrice);

F = vv_option(B, "payoff", "K=100@max(max(s1;s2)-K;0)");
assert_checkalmostequal(loscb(M, B, F).FPrice, r.FPrice, 1e-12);

Bad = vv_model("spot", [100 -1]);
r = loscb(M, Bad, O);
assert_checkequal(r.FPrice, [0; 0]);
assert_checkequal(r.Message, "#Error : Black&Scholes spots must be >0.#End(2)");

// No repetition is refused, as on the command line.
M.Number_Repetitions = 0;
assert_checkerror("loscb(M, B, O)", "loscb: method list (argument 1), element 2 (Number_Repetitions): at least 1 is expected, not 0.");
