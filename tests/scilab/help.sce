// The help pages: one per function and constructor, valid for Scilab's
// help builder; their examples run as written and print prices, and
// vv_help shows each page's syntax, arguments and example on the console.
exec(get_absolute_file_path("help.sce") + "common.sci", -1);

pages = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt", ..
         "vv_method", "vv_model", "vv_option", "vv_price", "vv_compare", "vv_summary", ..
         "vv_threads", "vv_help"];
schema = xmlRelaxNG(SCI + "/modules/helptools/schema/scilab.rng");
namespace = ["db", "http://docbook.org/ns/docbook"];
log = TMPDIR + "/vudeviva_help.txt";
dir = getenv("VUDEVIVA_SCILAB") + "/help/en_US/";
assert_checkequal(gsort(basename(findfiles(dir, "*.xml")), "g", "i"), gsort(pages', "g", "i"));
for page = pages
    file = dir + page + ".xml";
    assert_checktrue(isfile(file));
    doc = xmlRead(file);
    assert_checkequal(xmlValidate(doc, schema), []);
    assert_checkequal(doc.root.attributes.id, page);
    examples = xmlXPath(doc, "//db:programlisting[@role=''example'']", namespace);
    assert_checktrue(size(examples, "*") >= 1);
    for k = 1:size(examples, "*")
        code = examples(k).content;
        if isfile(log) then
            deletefile(log);
        end
        id = diary(log, "new");
        status = execstr(code, "errcatch");
        diary(id, "close");
        if status <> 0 then
            error(msprintf("%s: the example fails: %s", page, lasterror()));
        end
        // Prices, as the display of a result or the compare table shows them.
        text = mgetl(log);
        if grep(text, "/(FPrice|BPrice|±).*[0-9]+\.[0-9]{4}/", "r") == [] then
            error(msprintf("%s: the example prints no price", page));
        end
    end
    purpose = xmlXPath(doc, "//db:refpurpose", namespace);
    purpose = purpose(1).content;
    xmlDelete(doc);
    text = vv_console("vv_help(""" + page + """)");
    for heading = [page + " - ", "Syntax", "Arguments", "Examples"]
        if strindex(text, heading) == [] then
            error(msprintf("vv_help(""%s"") does not show ""%s""", page, heading));
        end
    end
    assert_checktrue(strindex(text, code($ - 1)) <> [] | strindex(text, code($)) <> []);
end
