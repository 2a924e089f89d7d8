// Lists built by hand: read by their field names in any order, extra fields
// ignored; lists without the names read by position; vectors of exactly one
// value per asset, symmetric correlation matrices, at least one repetition.
exec(get_absolute_file_path("lists.sce") + "common.sci", -1);

B = vv_model();
O = vv_option(B);
M = vv_method("loscb", B, "reps", 2, "paths", 1000, "basis-dim", 6);
plain = loscb(M, B, O);
assert_checkequal(plain.Message, "#All right.#End(2)");

// Each case builds the lists anew; "" means priced as the plain request.
cases = [
    "M = tlist([""LoScB"", ""Number_Paths"", ""Number_Repetitions"", ""Generator_Name"", ""Basis_Name"", ""Basis_Dimension"", ""PayOff_Regressor_Start"", ""Antithetic""], 1000, 2, ""MRGK5"", ""CanD2"", 6, 0, 0)", "";
    "O = tlist([""Option"", ""PayOff"", ""Number_Dates"", ""Maturity"", ""Basket"", ""Strike""], ""CallMax"", 10, 3, [0.5; 0.5], 100)", "";
    "B = tlist([""BlackScholes"", ""Correlation"", ""Volatility"", ""Dividend"", ""Rate"", ""Spot"", ""BS_Dimension""], 0, [0.2; 0.2], [0.1; 0.1], 0.05, [100; 100], 2)", "";
    "O = tlist([""Option"", ""Comment"", ""Strike"", ""Basket"", ""Number_Dates"", ""Maturity"", ""PayOff"", ""Seed""], ""a note"", 100, [0.5 0.5], 10, 3, ""CallMax"", 7)", "";
    "B = tlist([""BS"", ""d"", ""S0"", ""r"", ""q"", ""sigma"", ""rho""], 2, [100; 100], 0.05, [0.1; 0.1], [0.2; 0.2], 0)", "";
    "M = tlist(""LoScB"", 2, 1000, ""MRGK5"", ""CanD2"", 6, 0, 0)", "";
    "M = tlist([""LoScB"", ""Number_Paths"", ""Number_Repetitions"", ""Generator_Name"", ""Basis_Name"", ""Basis_Dimension"", ""PayOff_Regressor_Start"", ""Antithetic""], 2.5, 2, ""MRGK5"", ""CanD2"", 6, 0, 0)", ..
    "loscb: method list (argument 1), element 2 (Number_Paths): integer values are expected.";
    "M.Number_Repetitions = 0", ..
    "loscb: method list (argument 1), element 2 (Number_Repetitions): at least 1 is expected, not 0.";
    "M.Number_Repetitions = -1", ..
    "loscb: method list (argument 1), element 2 (Number_Repetitions): at least 1 is expected, not -1.";
    "B.Spot = [100 100 7]", ..
    "loscb: Black-Scholes list (argument 2), element 3 (Spot): 3 values, at most 2 expected (one per asset).";
    "B.BS_Dimension = 1", ..
    "loscb: Black-Scholes list (argument 2), element 3 (Spot): 2 values, at most 1 expected (one per asset).";
    "B.Volatility = [0.2 0.2 0.2]", ..
    "loscb: Black-Scholes list (argument 2), element 6 (Volatility): 3 values, at most 2 expected (one per asset).";
    "O.Basket = [0.5 0.5 0.5]", ..
    "loscb: option list (argument 3), element 5 (Basket): 3 values, at most 2 expected (one per asset).";
    "O.Strike = [100 100 100]", ..
    "loscb: option list (argument 3), element 6 (Strike): 3 values, 1 or 2 expected (the strike, or one per asset).";
    "O.PayOff = ""BestOfCall""; O.Strike = [100 100 100]", ..
    "loscb: option list (argument 3), element 6 (Strike): 3 values, at most 2 expected (one strike per asset for this payoff).";
    "B.Correlation = [1 0.3; 0 1]", ..
    "loscb: Black-Scholes list (argument 2), element 7 (Correlation): the 2 x 2 matrix is not symmetric: row 2, column 1 holds 0 and row 1, column 2 holds 0.3.";
];
B0 = B; O0 = O; M0 = M;
for k = 1:size(cases, 1)
    B = B0; O = O0; M = M0;
    execstr(cases(k, 1));
    if cases(k, 2) == "" then
        r = loscb(M, B, O);
        assert_checkequal(r.FPrice, plain.FPrice);
        assert_checkequal(r.Message, plain.Message);
    else
        assert_checkerror("loscb(M, B, O)", cases(k, 2));
        assert_checkequal(strindex(vv_console("loscb(M, B, O)"), "computing"), []);
    end
end

