// The errors the host reports: each names the function, the list and the
// element, and nothing is priced.
exec(get_absolute_file_path("errors.sce") + "common.sci", -1);

function vv_check_refused(instruction, message)
    assert_checkerror(instruction, message);
    assert_checkequal(strindex(vv_console(instruction), "computing"), []);
endfunction

B = vv_model();
O = vv_option(B);
M = vv_method("loscb", B, "reps", 1, "paths", 1000, "basis-dim", 6);
assert_checkequal(size(loscb(M, B, O).FPrice), [1 1]);

// Arguments and results.
vv_check_refused("loscb(M, B)", "loscb: Wrong number of input arguments: 3 expected.");
vv_check_refused("loscb(M, B, O, O)", "loscb: Wrong number of input arguments: 3 expected.");
vv_check_refused("[a, b] = loscb(M, B, O)", "loscb: Wrong number of output arguments: 1 expected.");
vv_check_refused("loscb(M, 3, O)", "loscb: Black-Scholes list (argument 2): a typed list is expected.");
vv_check_refused("loscb(list(1, 2), B, O)", "loscb: method list (argument 1): a typed list is expected.");
vv_check_refused("loscb(M, B, O, paths=3)", "loscb: named arguments are not accepted.");

// Elements: each case changes one element of a valid request.
cases = [
    "M.Number_Paths = 2.5", ..
    "loscb: method list (argument 1), element 3 (Number_Paths): integer values are expected.";
    "M.Number_Paths = ""many""", ..
    "loscb: method list (argument 1), element 3 (Number_Paths): an integer is expected.";
    "M.Antithetic = %t", ..
    "loscb: method list (argument 1), element 8 (Antithetic): an integer is expected.";
    "M.Number_Repetitions = [1 2]", ..
    "loscb: method list (argument 1), element 2 (Number_Repetitions): a 1 x 1 matrix is expected, not 1 x 2.";
    "M.Generator_Name = 5", ..
    "loscb: method list (argument 1), element 4 (Generator_Name): a string is expected.";
    "M.Basis_Name = [""CanD2"", ""CanD1""]", ..
    "loscb: method list (argument 1), element 5 (Basis_Name): a string is expected.";
    "M(8) = null()", ..
    "loscb: method list (argument 1), element 8 (Antithetic): missing.";
    "B.Spot = 100", ..
    "loscb: Black-Scholes list (argument 2), element 3 (Spot): 1 value, at least 2 expected (one per asset).";
    "B.Volatility = [0.2 0.2 0.2]; B.BS_Dimension = 3", ..
    "loscb: Black-Scholes list (argument 2), element 3 (Spot): 2 values, at least 3 expected (one per asset).";
    "B.Dividend = []", ..
    "loscb: Black-Scholes list (argument 2), element 5 (Dividend): an empty matrix is not accepted.";
    "B.Rate = %i", ..
    "loscb: Black-Scholes list (argument 2), element 4 (Rate): a real matrix is expected.";
    "B.Rate = [0.05; 0.05]", ..
    "loscb: Black-Scholes list (argument 2), element 4 (Rate): a 1 x 1 matrix is expected, not 2 x 1.";
    "B.BS_Dimension = 1.5", ..
    "loscb: Black-Scholes list (argument 2), element 2 (BS_Dimension): integer values are expected.";
    "B.Correlation = [0.1 0.2 0.3]", ..
    "Bad correlation format.";
    "B.Correlation = [0.1 0.2; 0.3 0.4; 0.5 0.6]", ..
    "Bad correlation format.";
    "O.PayOff = 3", ..
    "loscb: option list (argument 3), element 2 (PayOff): a string is expected.";
    "O.Maturity = ""3""", ..
    "loscb: option list (argument 3), element 3 (Maturity): a real matrix is expected.";
    "O.Number_Dates = 10.5", ..
    "loscb: option list (argument 3), element 4 (Number_Dates): integer values are expected.";
    "O.Basket = 1", ..
    "loscb: option list (argument 3), element 5 (Basket): 1 value, at least 2 expected (one per asset).";
    "O.PayOff = ""BestOfCall""; O.Strike = 100", ..
    "loscb: option list (argument 3), element 6 (Strike): 1 value, at least 2 expected (one strike per asset for this payoff).";
    "O.Strike = []", ..
    "loscb: option list (argument 3), element 6 (Strike): an empty matrix is not accepted.";
    "O(6) = null()", ..
    "loscb: option list (argument 3), element 6 (Strike): missing.";
];
M0 = M; B0 = B; O0 = O;
for k = 1:size(cases, 1)
    M = M0; B = B0; O = O0;
    execstr(cases(k, 1));
    vv_check_refused("loscb(M, B, O)", cases(k, 2));
end
M = M0; B = B0; O = O0;

// One strike is enough for the payoffs that read only the first.
O.Strike = 100;
assert_checkequal(loscb(M, B, O).Message, "#All right.#End(1)");

// Every function checks its own method list.
Mb = vv_method("tsrob", B, "reps", 1, "paths", 100);
Mb.Basis_Dimension = "six";
vv_check_refused("tsrob(Mb, B, O)", "tsrob: method list (argument 1), element 6 (Basis_Dimension): an integer is expected.");
Mq = vv_method("qopt", B);
Mq.Tesselation_Name = 1;
vv_check_refused("qopt(Mq, B, O)", "qopt: method list (argument 1), element 7 (Tesselation_Name): a string is expected.");
vv_check_refused("bama(M, B)", "bama: Wrong number of input arguments: 3 expected.");
