// Loads the vudeviva toolbox: the pricing functions bama, brgl, loscb,
// loscbn, loscbh, raq, tsrob and qopt, and the list constructors vv_method,
// vv_model and vv_option.
//   exec("build/scilab/loader.sce", -1)
function vudeviva_load()
    path = get_absolute_file_path("loader.sce");
    verbose = ilib_verbose();
    ilib_verbose(0);
    addinter(path + "libvudeviva_scilab" + getdynlibext(), "vudeviva_scilab", ..
             ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"]);
    ilib_verbose(verbose);
endfunction
vudeviva_load();
clear vudeviva_load;
getd(get_absolute_file_path("loader.sce") + "macros");
