// Every function once with small sizes, run under valgrind by memcheck.sh:
// what the module reads from the three lists must stay valid until the
// library has copied it.
exec(getenv("VUDEVIVA_SCILAB") + "/loader.sce", -1);
B = vv_model("spot", [100 100], "corr", 0.2);
O = vv_option(B);
cases = list( ..
    list("bama", list("reps", 1, "paths", 200, "cells", 10, "batches", 2)), ..
    list("brgl", list("reps", 1, "paths", 50, "mesh-points", 10)), ..
    list("loscb", list("reps", 1, "paths", 200, "basis-dim", 6)), ..
    list("loscbn", list("reps", 1, "paths", 200, "basis-dim", 6)), ..
    list("loscbh", list("reps", 1, "paths", 200, "basis-dim", 6)), ..
    list("raq", list("reps", 1, "paths", 200, "cells", 10)), ..
    list("tsrob", list("reps", 1, "paths", 200, "regressor-start", 3)), ..
    list("qopt", list("reps", 1, "paths", 200, "cells", 100)));
for k = 1:length(cases)
    [name, settings] = cases(k)(:);
    M = vv_method(name, B, settings(:));
    execstr("r = " + name + "(M, B, O);");
    assert_checktrue(strindex(r.Message, "#Error") == []);
end
mprintf("memcheck session done\n");
