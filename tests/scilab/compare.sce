// vv_compare prints the command line's compare table: the same rows, cell
// for cell but the times, for the same request, the status and the notes
// after the table included.
exec(get_absolute_file_path("compare.sce") + "common.sci", -1);

// The table without its two time columns (cut at their fixed positions);
// the notes after it as they are.
function rows = vv_untimed(lines)
    rows = [];
    table = %t;
    for k = 1:size(lines, "*")
        line = lines(k);
        table = table & line <> "";
        if table & length(line) > 71 & part(line, 1:6) <> "Method" then
            cells = strsplit(stripblanks(part(line, 72:length(line))), "/ +/");
            line = part(line, 1:71) + cells($);
        end
        rows = [rows; line];
    end
endfunction

B = vv_model("corr", 0.3);
cases = list( ..
    list(vv_option(B), "", list("reps", 2, "paths", 600, "mesh-points", 20)), ..
    list(vv_option(B, "payoff", "Nope"), " --payoff Nope", list("reps", 1, "paths", 300, "mesh-points", 10)));
for c = 1:length(cases)
    [O, extra, settings] = cases(c)(:);
    T = vv_compare(B, O, settings(:), "quiet", %t);
    args = "";
    for k = 1:2:length(settings)
        args = args + " --" + settings(k) + " " + string(settings(k + 1));
    end
    [out, status, stderr] = unix_g(getenv("VUDEVIVA_PRICE") + " compare --corr 0.3 -q" + args + extra);
    assert_checkequal(status, bool2s(or(T.status == "error")));
    assert_checkequal(vv_untimed(T.text), vv_untimed(out));
end
