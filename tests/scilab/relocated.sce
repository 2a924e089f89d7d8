// Run by relocated.sh on a copy of the toolbox (VUDEVIVA_SCILAB): all eight
// functions price from the copy with the command line's bits, qopt on the
// grids shipped in the copy.
exec(get_absolute_file_path("relocated.sce") + "common.sci", -1);
toolbox = getenv("VUDEVIVA_SCILAB");
assert_checkequal(vv_toolbox_dir(), toolbox + "/");
assert_checkequal(vv_tesselations(), toolbox + "/data/tesselations/");
B = vv_model("spot", [100 95], "corr", 0.3);
O = vv_option(B);
for method = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"]
    M = vv_method(method, B, "reps", 2, "paths", 400);
    if or(method == ["brgl"]) then
        M.Number_Mesh_Points = 20;
    end
    execstr("r = " + method + "(M, B, O);");
    assert_checkequal(strindex(r.Message, "#Error"), []);
    [available, bprice, fprice, message] = vv_reference(method, M, B, O);
    assert_checktrue(available);
    if bprice <> [] then
        assert_checkequal(r.BPrice, bprice);
    end
    if fprice <> [] then
        assert_checkequal(r.FPrice, fprice);
    end
    assert_checkequal(r.Message, message);
end
