function r = vv_run(method, M, B, O, quiet, threads)
    // The method's function on the three lists, with the progress lines
    // off when quiet and on the given threads; the progress and thread
    // settings are back to what they were afterwards, whatever happens.
    //   r = vv_run("loscb", M, B, O, %t, [])
    shown = vv_progress(~quiet);
    before = [];
    if threads <> [] then
        before = vv_threads();
        vv_threads(threads);
    end
    try
        execstr("r = " + method + "(M, B, O);");
    catch
        message = lasterror();
        vv_restore(shown, before);
        error(message);
    end
    vv_restore(shown, before);
endfunction

function vv_restore(shown, threads)
    vv_progress(shown);
    if threads <> [] then
        vv_threads(threads);
    end
endfunction
