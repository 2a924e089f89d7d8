// Installs the ATOMS archive (VUDEVIVA_ATOMS_ARCHIVE) offline in this
// session's SCIHOME, loads it, prices with every function from the installed
// copy, runs its tests and removes it (run by atoms.sh).
atomsSetConfig("offline", "True");
atomsInstall(getenv("VUDEVIVA_ATOMS_ARCHIVE"), "user");
assert_checktrue(atomsIsInstalled("vudeviva"));
atomsLoad("vudeviva");
installed = atomsGetInstalledPath("vudeviva");
assert_checkequal(vv_toolbox_dir(), fullpath(installed) + "/");
assert_checkequal(strindex(vv_tesselations(), fullpath(SCIHOME)), 1);
B = vv_model("corr", 0.2);
O = vv_option(B);
for method = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt"]
    r = vv_price(method, B, O, "reps", 2, "paths", 300, "quiet", %t);
    assert_checkequal(strindex(r.Message, "#Error"), []);
    s = vv_summary(r);
    assert_checktrue(s(s.prices($)).mean > 0);
end
// The package's own tests, as a user would run them.
for f = findfiles(installed + "/tests/unit_tests", "*.tst")'
    if exec(installed + "/tests/unit_tests/" + f, "errcatch", -1) <> 0 then
        error(msprintf("%s fails in the installed package: %s", f, lasterror()));
    end
end
atomsRemove("vudeviva", "user");
