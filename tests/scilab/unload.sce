// The unloader removes the functions and the constructors; loading again
// gives a working toolbox.
exec(get_absolute_file_path("unload.sce") + "common.sci", -1);
toolbox = getenv("VUDEVIVA_SCILAB");
B = vv_model();
O = vv_option(B);
M = vv_method("loscb", B, "reps", 1, "paths", 500, "basis-dim", 4);
first = loscb(M, B, O);
exec(toolbox + "/unloader.sce", -1);
for name = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt", ..
            "vv_method", "vv_model", "vv_option"]
    assert_checkfalse(isdef(name));
end
exec(toolbox + "/loader.sce", -1);
assert_checkequal(loscb(M, B, O), first);
