// Unloads the vudeviva toolbox loaded by loader.sce.
function vudeviva_unload()
    for name = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"]
        if funptr(name) <> 0 then
            clearfun(name);
        end
    end
    [loaded, id] = c_link("vudeviva_scilab");
    if loaded then
        ulink(id);
    end
endfunction
vudeviva_unload();
clear vudeviva_unload vv_method vv_model vv_option vv_settings vv_per_asset vv_dimension ..
      vv_tesselations;
