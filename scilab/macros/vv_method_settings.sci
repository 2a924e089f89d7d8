function [own, fields, defaults] = vv_method_settings(method, d)
    // The settings a method takes, in the order of its list's fields: their
    // names (those of the command line's options), the list's type name and
    // field names, and their defaults for d assets.
    //   [own, fields, defaults] = vv_method_settings("qopt", 2)
    if type(method) <> 10 | size(method, "*") <> 1 then
        error("vv_method: the method''s name is expected first.");
    end
    // Setting, field and default of every method parameter.
    all = ["reps", "Number_Repetitions"; "paths", "Number_Paths"; ..
           "generator", "Generator_Name"; "cells", "Number_Cells"; ..
           "batches", "Number_Batches"; "mesh-points", "Number_Mesh_Points"; ..
           "basis", "Basis_Name"; "basis-dim", "Basis_Dimension"; ..
           "regressor-start", "PayOff_Regressor_Start"; "antithetic", "Antithetic"; ..
           "tess-dir", "Tesselation_Directory"; "tess-name", "Tesselation_Name"];
    all_defaults = list(10, 50000, "MRGK5", 100, 10, 100, "CanD" + string(min(d, 10)), 10, 0, 0, ..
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
        all_defaults(find(all(:, 1) == tuned(k))) = tuned(k + 1);
    end
    defaults = list();
    fields = type_name;
    for k = 1:size(own, "*")
        row = find(all(:, 1) == own(k));
        defaults($ + 1) = all_defaults(row);
        fields = [fields, all(row, 2)];
    end
endfunction
