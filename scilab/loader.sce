// Loads the vudeviva toolbox from this directory: the pricing functions bama,
// brgl, loscb, loscbn, loscbh, raq, tsrob and qopt, the list constructors
// vv_method, vv_model and vv_option, and the conveniences vv_price,
// vv_compare, vv_summary, vv_threads and vv_help.
//   exec("build/scilab/loader.sce", -1)
exec(get_absolute_file_path("loader.sce") + "etc" + filesep() + "vudeviva.start", -1);
