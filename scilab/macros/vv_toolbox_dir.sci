function dir = vv_toolbox_dir()
    // The directory the toolbox was loaded from, ending with a separator:
    // the parent of the directory of its macros' library.
    //   dir = vv_toolbox_dir()
    [names, macros] = libraryinfo("vudevivalib");
    dir = fullpath(macros + filesep() + "..") + filesep();
endfunction
