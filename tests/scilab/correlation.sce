// The three shapes of the correlation; a d x d matrix must be symmetric (the
// host stores matrices by columns, the command line by rows).
exec(get_absolute_file_path("correlation.sce") + "common.sci", -1);

function p = vv_price(corr)
    B = vv_model("spot", [100 95 105], "vol", [0.2 0.25 0.3], "corr", corr);
    O = vv_option(B, "payoff", "CallBasket");
    M = vv_method("loscb", B, "reps", 2, "paths", 2000, "basis-dim", 4);
    r = loscb(M, B, O);
    [available, bprice, fprice, message] = vv_reference("loscb", M, B, O);
    assert_checkequal(r.FPrice, fprice);
    assert_checkequal(r.Message, message);
    p = r.FPrice;
endfunction

// One number for every pair.
assert_checkequal(vv_price(0.3), vv_price([0.3; 0.3; 0.3]));
// The pairs (1,2), (1,3), (2,3) in a column.
column = vv_price([0.5; -0.2; 0.1]);
assert_checktrue(or(column <> vv_price(0.3)));
// A symmetric 3 x 3 matrix gives the same pairs (its diagonal is not read);
// one that is not symmetric is refused, whichever triangle differs.
C = [1, 0.5, -0.2; 0.5, 7, 0.1; -0.2, 0.1, 1];
assert_checkequal(vv_price(C), column);
C(1, 3) = 0.9;
assert_checkerror("vv_price(C)", "loscb: Black-Scholes list (argument 2), element 7 (Correlation): the 3 x 3 matrix is not symmetric: row 3, column 1 holds -0.2 and row 1, column 3 holds 0.9.");
assert_checkerror("vv_price(C'')", "loscb: Black-Scholes list (argument 2), element 7 (Correlation): the 3 x 3 matrix is not symmetric: row 3, column 1 holds 0.9 and row 1, column 3 holds -0.2.");

// Other shapes are refused.
B = vv_model("spot", [100 95 105]);
O = vv_option(B);
M = vv_method("loscb", B, "reps", 1, "paths", 100);
for corr = list([0.5, -0.2, 0.1], [0.5; -0.2], ones(2, 3), ones(3, 2))
    B.Correlation = corr;
    assert_checkerror("loscb(M, B, O)", "Bad correlation format.");
end
// With one asset any single number is accepted: there is no pair.
B1 = vv_model("spot", 100, "corr", 0.99);
O1 = vv_option(B1, "payoff", "PutBasket");
r = loscb(vv_method("loscb", B1, "reps", 1, "paths", 2000, "basis-dim", 3), B1, O1);
assert_checkequal(strindex(r.Message, "#Error"), []);
assert_checktrue(r.FPrice > 0);
