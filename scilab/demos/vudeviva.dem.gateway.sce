// The demos of the vudeviva toolbox, as demo_gui lists them.
function subdemolist = vudeviva_demos()
    demopath = get_absolute_file_path("vudeviva.dem.gateway.sce");
    subdemolist = ["The eight methods on the max-call", "compare_maxcall.dem.sce"; ..
                   "A Bermudan put against its lattice value", "put_lattice.dem.sce"; ..
                   "A payoff given as a formula", "formula_payoff.dem.sce"];
    subdemolist(:, 2) = demopath + subdemolist(:, 2);
endfunction
subdemolist = vudeviva_demos();
clear vudeviva_demos;
