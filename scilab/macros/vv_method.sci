// The method list of a pricing function (its first argument), with the
// command line's defaults: 10 repetitions of 50000 paths, generator MRGK5,
// basis CanD<d> of dimension 10 with the payoff as a regressor from date 0,
// plain Brownian bridge, 100 cells or mesh points, 10 batches, the default
// tesselation among the shipped ones; brgl 5 repetitions of 2000 paths on 200
// mesh points, raq 3 repetitions and qopt 2, both of 20000 paths on 200 cells.
//   M = vv_method("loscb", B, "basis", "HerD2", "basis-dim", 6, "paths", 20000)
// B, the Black-Scholes list, gives d for the default basis (2 without it).
// Each method takes the settings of its own fields only.
function M = vv_method(method, varargin)
    if type(method) <> 10 | size(method, "*") <> 1 then
        error("vv_method: the method''s name is expected first.");
    end
    d = 2;
    pairs = varargin;
    if length(pairs) > 0 then
        if type(pairs(1)) == 16 then
            d = vv_dimension("vv_method", pairs(1));
            pairs(1) = null();
        end
    end
    // Setting, field and default of every method parameter.
    all = ["reps", "Number_Repetitions"; "paths", "Number_Paths"; ..
           "generator", "Generator_Name"; "cells", "Number_Cells"; ..
           "batches", "Number_Batches"; "mesh-points", "Number_Mesh_Points"; ..
           "basis", "Basis_Name"; "basis-dim", "Basis_Dimension"; ..
           "regressor-start", "PayOff_Regressor_Start"; "antithetic", "Antithetic"; ..
           "tess-dir", "Tesselation_Directory"; "tess-name", "Tesselation_Name"];
    defaults = list(10, 50000, "MRGK5", 100, 10, 100, "CanD" + string(min(d, 10)), 10, 0, 0, ..
                    vv_tesselations(), "default");
    common = ["reps", "paths", "generator"];
    // The methods whose defaults differ, as on the command line.
    tuned = list();
    select method
    case "bama" then
        own = [common, "cells", "batches"]; type_name = "BaMa";
    case "brgl" then
        own = [common, "mesh-points"]; type_name = "BrGl";
        tuned = list("reps", 5, "paths", 2000, "mesh-points", 200);
    case "loscb" then
        own = [common, "basis", "basis-dim", "regressor-start", "antithetic"]; type_name = "LoScB";
    case "loscbn" then
        own = [common, "basis", "basis-dim", "regressor-start", "antithetic"]; type_name = "LoScBN";
    case "loscbh" then
        own = [common, "basis-dim", "antithetic"]; type_name = "LoScBH";
    case "raq" then
        own = [common, "cells"]; type_name = "RaQ";
        tuned = list("reps", 3, "paths", 20000, "cells", 200);
    case "tsrob" then
        own = [common, "basis", "basis-dim", "regressor-start"]; type_name = "TsRoB";
    case "qopt" then
        own = [common, "cells", "tess-dir", "tess-name"]; type_name = "QOpt";
        tuned = list("reps", 2, "paths", 20000, "cells", 200);
    else
        error(msprintf("vv_method: unknown method ""%s"" (bama, brgl, loscb, loscbn, loscbh, " + ..
                       "raq, tsrob or qopt).", method));
    end
    for k = 1:2:length(tuned)
        defaults(find(all(:, 1) == tuned(k))) = tuned(k + 1);
    end
    own_defaults = list();
    fields = type_name;
    for k = 1:size(own, "*")
        row = find(all(:, 1) == own(k));
        own_defaults($ + 1) = defaults(row);
        fields = [fields, all(row, 2)];
    end
    s = vv_settings("vv_method", pairs, own, own_defaults);
    M = tlist(fields);
    for k = 1:size(own, "*")
        M(fields(k + 1)) = s(strsubst(own(k), "-", "_"));
    end
endfunction
