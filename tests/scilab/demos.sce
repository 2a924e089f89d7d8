// The demos, as demo_gui lists them (demos/vudeviva.dem.gateway.sce), each
// run headless: none fails, and each prints prices.
exec(get_absolute_file_path("demos.sce") + "common.sci", -1);
gateway = getenv("VUDEVIVA_SCILAB") + "/demos/vudeviva.dem.gateway.sce";
subdemolist = [];
exec(gateway, -1);
assert_checkequal(size(subdemolist, 2), 2);
assert_checktrue(size(subdemolist, 1) >= 3);
log = TMPDIR + "/vudeviva_demo.txt";
for k = 1:size(subdemolist, 1)
    file = subdemolist(k, 2);
    assert_checktrue(isfile(file));
    id = diary(log, "new");
    status = exec(file, "errcatch", -1);
    diary(id, "close");
    if status <> 0 then
        error(msprintf("the demo ""%s"" fails: %s", subdemolist(k, 1), lasterror()));
    end
    text = mgetl(log);
    assert_checktrue(grep(text, "/[0-9]+\.[0-9]{3}/", "r") <> []);
end
