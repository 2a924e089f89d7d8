// The toolbox's own tests (tests/unit_tests/*.tst), each run as a user
// would without test_run (which needs the graphical scilab): executed after
// the loader, an error in one failing the whole.
exec(get_absolute_file_path("unit_tests.sce") + "common.sci", -1);
dir = getenv("VUDEVIVA_SCILAB") + "/tests/unit_tests/";
tests = findfiles(dir, "*.tst");
assert_checktrue(size(tests, "*") >= 3);
failed = [];
for t = tests'
    mprintf("%s\n", t);
    if exec(dir + t, "errcatch", -1) <> 0 then
        failed = [failed; t + ": " + lasterror()];
    end
end
if failed <> [] then
    error(strcat(failed, ascii(10)));
end
