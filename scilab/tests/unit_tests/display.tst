// <-- CLI SHELL MODE -->
// <-- NO CHECK REF -->
// A result shows, per price, the command line's mean, sd, se and 95%
// interval, then its repetitions and message; vv_summary gives the same
// figures; one repetition has no spread ("n/a", %nan); the list itself is
// unchanged.
function text = shown(r)
    file = TMPDIR + "/vudeviva_display.txt";
    if isfile(file) then
        deletefile(file);
    end
    id = diary(file, "new");
    disp(r);
    diary(id, "close");
    text = mgetl(file);
endfunction
B = vv_model();
O = vv_option(B);
r = vv_price("tsrob", B, O, "reps", 3, "paths", 1000, "quiet", %t);
s = vv_summary(r);
assert_checkequal(s.type, "TsRoB_Price");
assert_checkequal(s.repetitions, 3);
assert_checkequal(s.message, r.Message);
assert_checkequal(s.prices, ["BPrice", "FPrice"]);
for f = s.prices
    t = s(f);
    assert_checkequal(t.count, 3);
    assert_checkalmostequal(t.mean, mean(r(f)), 1e-14);
    assert_checkalmostequal(t.sd, stdev(r(f)), 1e-12);
    assert_checkalmostequal(t.se, stdev(r(f)) / sqrt(3), 1e-12);
    assert_checkalmostequal(t.ci, t.mean + [-1.96, 1.96] * t.se, 1e-14);
end
text = shown(r);
assert_checktrue(grep(text, "TsRoB_Price: 3 repetitions") <> []);
line = text(grep(text, "FPrice   mean"));
assert_checkequal(size(line, "*"), 1);
assert_checkequal(stripblanks(line), msprintf("FPrice   mean %.6f  sd %.6g  se %.6g  95%% CI [%.6f, %.6f]", ..
                  s.FPrice.mean, s.FPrice.sd, s.FPrice.se, s.FPrice.ci(1), s.FPrice.ci(2)));
assert_checktrue(grep(text, "BPrice   mean") <> []);
assert_checktrue(grep(text, "Message  " + r.Message) <> []);
assert_checkequal(r(1), ["TsRoB_Price", "BPrice", "FPrice", "Message"]);

single = vv_price("loscb", B, O, "reps", 1, "paths", 1000, "quiet", %t);
t = vv_summary(single);
assert_checkequal(t.FPrice.mean, single.FPrice);
assert_checktrue(isnan(t.FPrice.sd) & isnan(t.FPrice.se) & and(isnan(t.FPrice.ci)));
text = shown(single);
assert_checktrue(grep(text, "LoScB_Price: 1 repetition") <> []);
assert_checktrue(grep(text, "sd n/a  se n/a  95% CI [n/a, n/a]") <> []);

// Every result type has its display.
for m = ["bama", "brgl", "loscbn", "loscbh", "raq", "qopt"]
    r = vv_price(m, B, O, "reps", 2, "paths", 200, "quiet", %t);
    assert_checktrue(grep(shown(r), typeof(r) + ": 2 repetitions") <> []);
end

assert_checkerror("vv_summary(B)", "vv_summary: a result of a pricing function is expected.");
assert_checkerror("vv_summary(1)", "vv_summary: a result of a pricing function is expected.");
