// The help pages: one per function and constructor, valid for Scilab's
// help builder, and their examples run as written.
exec(get_absolute_file_path("help.sce") + "common.sci", -1);

pages = ["bama", "brgl", "loscb", "loscbn", "loscbh", "raq", "tsrob", "qopt", ..
         "vv_method", "vv_model", "vv_option"];
schema = xmlRelaxNG(SCI + "/modules/helptools/schema/scilab.rng");
namespace = ["db", "http://docbook.org/ns/docbook"];
for page = pages
    file = getenv("VUDEVIVA_SCILAB") + "/help/en_US/" + page + ".xml";
    assert_checktrue(isfile(file));
    doc = xmlRead(file);
    assert_checkequal(xmlValidate(doc, schema), []);
    assert_checkequal(doc.root.attributes.id, page);
    examples = xmlXPath(doc, "//db:programlisting[@role=''example'']", namespace);
    assert_checktrue(size(examples, "*") >= 1);
    for k = 1:size(examples, "*")
        code = examples(k).content;
        status = execstr(code, "errcatch");
        if status <> 0 then
            error(msprintf("%s: the example fails: %s", page, lasterror()));
        end
    end
    xmlDelete(doc);
end
