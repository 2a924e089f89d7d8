// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
// vv_price and vv_compare: settings, "quiet", the compare table and its
// columns, errors; vv_threads; vv_help and the macros' comments.
// The console text between capture() and captured(); the instructions run
// here, their variables staying defined.
function id = capture()
    file = TMPDIR + "/vudeviva_console.txt";
    if isfile(file) then
        deletefile(file);
    end
    id = diary(file, "new");
endfunction
function text = captured(id)
    diary(id, "close");
    text = mgetl(TMPDIR + "/vudeviva_console.txt");
endfunction
B = vv_model("corr", 0.3);
O = vv_option(B);

// Progress lines unless quiet; the eight functions print them again after.
id = capture();
r = vv_price("loscb", B, O, "reps", 2, "paths", 500);
text = captured(id);
assert_checkequal(size(grep(text, "computing"), "*"), 2);
id = capture();
r = vv_price("loscb", B, O, "reps", 2, "paths", 500, "quiet", %t);
text = captured(id);
assert_checkequal(grep(text, "computing"), []);
assert_checktrue(vv_progress());
id = capture();
r = loscb(vv_method("loscb", B, "reps", 1, "paths", 500), B, O);
text = captured(id);
assert_checkequal(size(grep(text, "computing"), "*"), 1);
// A failing call leaves the progress on.
assert_checktrue(execstr("vv_price(""loscb"", B, 1, ""quiet"", %t)", "errcatch") <> 0);
assert_checktrue(vv_progress());

assert_checkequal(vv_price("tsrob", B, O, "reps", 2, "paths", 500, "basis-dim", 6, "quiet", %t), ..
                  tsrob(vv_method("tsrob", B, "reps", 2, "paths", 500, "basis-dim", 6), B, O));
assert_checkerror("vv_price(""loscb"", B, O, ""cells"", 10)", ..
                  "vv_method: unknown setting ""cells"" (known: reps, paths, generator, basis, basis-dim, regressor-start, antithetic).");
assert_checkerror("vv_price(""nope"", B, O)", ..
                  "vv_method: unknown method ""nope"" (bama, brgl, loscb, loscbn, loscbh, raq, tsrob or qopt).");
assert_checkerror("vv_price(""loscb"", B, O, ""quiet"", 1)", "vv_price: quiet: %t or %f is expected.");
assert_checkerror("vv_price(""loscb"", B, O, ""threads"", -1)", ..
                  "vv_price: threads: a whole number from 0 up is expected.");

// The compare table: each setting goes to the methods that have it.
id = capture();
T = vv_compare(B, O, "methods", ["bama", "loscb", "qopt"], "reps", 2, "paths", 800, "cells", 100, "quiet", %t);
text = captured(id);
assert_checkequal(T.method, ["bama"; "loscb"; "qopt"]);
assert_checkequal(T.reps, [2; 2; 2]);
assert_checkequal(T.paths, [800; 800; 800]);
assert_checkequal(T.status, ["ok"; "ok"; "ok"]);
assert_checkequal(T.results(2), vv_price("loscb", B, O, "reps", 2, "paths", 800, "quiet", %t));
assert_checkequal(T.results(3), vv_price("qopt", B, O, "reps", 2, "paths", 800, "cells", 100, "quiet", %t));
assert_checktrue(isnan(T.fprice_mean(1)) & isnan(T.bprice_mean(2)));
assert_checkalmostequal(T.fprice_mean(2), mean(T.results(2).FPrice), 1e-14);
assert_checkequal(grep(text, "computing"), []);
assert_checkequal(text(1), "Method   Reps  Paths   BPrice mean ± se        FPrice mean ± se        Time s   ns/path-date  Status");
assert_checkequal(text(1:4), T.text);
row = "loscb    2     800     -                       " + msprintf("%.6f ± %.6f", T.fprice_mean(2), ..
                                                               T.fprice_se(2));
assert_checkequal(part(text(3), 1:length(row)), row);
assert_checkerror("vv_compare(B, O, ""methods"", [""bama"", ""loscb""], ""mesh-points"", 10)", ..
                  "vv_compare: unknown setting ""mesh-points"" (or none of the methods has it).");
// Errors and warnings are noted after the table.
id = capture();
T = vv_compare(B, vv_option(B, "payoff", "Nope"), "methods", "loscb", "reps", 1, "paths", 100, "quiet", %t);
text = captured(id);
assert_checkequal(T.status, "error");
assert_checkequal(text($), "loscb: " + T.message);

before = vv_threads();
assert_checkequal(vv_threads(2), 2);
assert_checkequal(vv_threads(), 2);
vv_threads(before);
assert_checktrue(execstr("vv_threads(-1)", "errcatch") <> 0);
assert_checktrue(execstr("vv_threads(1.5)", "errcatch") <> 0);

id = capture();
vv_help("vv_price");
text = captured(id);
assert_checkequal(part(text(1), 1:10), "vv_price -");
assert_checktrue(grep(text, "Syntax") <> [] & grep(text, "Arguments") <> [] & grep(text, "Examples") <> []);
assert_checktrue(grep(text, "r = vv_price(method, B, O)") <> []);
id = capture();
vv_help();
text = captured(id);
assert_checktrue(grep(text, "/^  loscb +Bermudan/", "r") <> []);
assert_checktrue(execstr("vv_help(""nope"")", "errcatch") <> 0);
for f = ["vv_method", "vv_model", "vv_option", "vv_price", "vv_compare", "vv_summary", "vv_help", "vv_tesselations"]
    id = capture();
    head_comments(f);
    text = captured(id);
    assert_checktrue(size(text, "*") >= 3);
    assert_checkequal(grep(text, "No comment available"), []);
end
