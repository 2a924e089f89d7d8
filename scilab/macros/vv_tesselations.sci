function dir = vv_tesselations()
    // The directory of the tesselation files shipped with the toolbox (its
    // data/tesselations/, found from where the toolbox was loaded), the
    // default "tess-dir" of vv_method.
    //   dir = vv_tesselations()
    dir = vv_toolbox_dir() + "data" + filesep() + "tesselations" + filesep();
endfunction
