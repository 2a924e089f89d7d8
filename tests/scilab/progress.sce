// Progress on the console: one line per repetition, "computing i..." before
// the run and "done" after it.
exec(get_absolute_file_path("progress.sce") + "common.sci", -1);

B = vv_model();
O = vv_option(B);
M = vv_method("loscb", B, "reps", 3, "paths", 500, "basis-dim", 4);
text = vv_console("r = loscb(M, B, O);");
assert_checkequal(text, "computing 1...done" + ascii(10) + "computing 2...done" + ascii(10) + ..
                        "computing 3...done");

// Nothing runs, nothing is printed: no repetition, or an unknown generator.
M.Number_Repetitions = 0;
assert_checkequal(vv_console("r = loscb(M, B, O);"), "");
M.Number_Repetitions = 2;
M.Generator_Name = "mrgk5";
assert_checkequal(vv_console("r = loscb(M, B, O);"), "");
r = loscb(M, B, O);
assert_checkequal(r.Message, "#Error : Unknown pseudo-random generator (mrgk5)");
assert_checkequal(r.FPrice, [0; 0]);
