// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
// The eight functions price, each giving its result type with its price
// fields; qopt reads the grids shipped in the toolbox; vv_price gives the
// bits of the direct call; the number of threads changes no bit.
B = vv_model("spot", [100 90], "corr", 0.3);
O = vv_option(B);
types = ["BaMa_Price", "BrGl_Price", "LoScB_Price", "LoScBN_Price", "LoScBH_Price", ..
         "RaQ_Price", "TsRoB_Price", "QOpt_Price"];
prices = list("BPrice", ["BPrice", "FPrice"], "FPrice", "FPrice", "FPrice", ..
              ["BPrice", "FPrice"], ["BPrice", "FPrice"], ["BPrice", "FPrice"]);
methods = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"];
assert_checktrue(isfile(vv_tesselations() + "d2n100.tes"));
for k = 1:8
    M = vv_method(methods(k), B, "reps", 2, "paths", 300);
    vv_progress(%f);
    execstr("r = " + methods(k) + "(M, B, O);");
    vv_progress(%t);
    assert_checkequal(typeof(r), types(k));
    assert_checkequal(r(1), [types(k), prices(k), "Message"]);
    assert_checkequal(strindex(r.Message, "#Error"), []);
    for f = prices(k)
        assert_checkequal(size(r(f)), [2, 1]);
        assert_checktrue(and(r(f) > 0));
    end
    assert_checkequal(vv_price(methods(k), B, O, "reps", 2, "paths", 300, "quiet", %t), r);
end
before = vv_threads();
one = vv_price("loscb", B, O, "reps", 2, "paths", 2000, "quiet", %t, "threads", 1);
three = vv_price("loscb", B, O, "reps", 2, "paths", 2000, "quiet", %t, "threads", 3);
assert_checkequal(three, one);
assert_checkequal(vv_threads(), before);
