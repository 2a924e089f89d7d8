function vv_help(name)
    // The help page of a toolbox function on the console, without the
    // graphical help browser: its purpose, syntax, arguments and examples.
    //   vv_help("loscb")
    // vv_help() lists the pages.
    dir = vv_toolbox_dir() + "help" + filesep() + "en_US" + filesep();
    pages = gsort(basename(findfiles(dir, "*.xml")), "g", "i");
    if argn(2) == 0 then
        mprintf("vudeviva help pages (vv_help(""name"")):\n");
        for p = pages'
            doc = xmlRead(dir + p + ".xml");
            mprintf("  %-12s %s\n", p, vv_help_text(doc, "//db:refpurpose"));
            xmlDelete(doc);
        end
        return
    end
    if type(name) <> 10 | size(name, "*") <> 1 | ~or(pages == name) then
        error(msprintf("vv_help: no page ""%s"" (pages: %s).", string(name), strcat(pages', ", ")));
    end
    doc = xmlRead(dir + name + ".xml");
    mprintf("%s - %s\n\n", name, vv_help_text(doc, "//db:refpurpose"));
    mprintf("Syntax\n");
    synopses = xmlXPath(doc, "//db:synopsis", vv_help_namespace());
    for k = 1:size(synopses, "*")
        mprintf("    %s\n", synopses(k).content);
    end
    entries = xmlXPath(doc, "//db:variablelist/db:varlistentry", vv_help_namespace());
    if size(entries, "*") > 0 then
        mprintf("\nArguments\n");
    end
    for k = 1:size(entries, "*")
        terms = xmlXPath(entries(k), "db:term", vv_help_namespace());
        mprintf("    %s\n", terms(1).content);
        paragraphs = xmlXPath(entries(k), "db:listitem//db:para", vv_help_namespace());
        for j = 1:size(paragraphs, "*")
            // The items of a list get a dash, and their lines an indent.
            if paragraphs(j).parent.parent.name == "itemizedlist" then
                text = vv_help_wrap("- " + vv_help_flat(paragraphs(j).content), "          ");
                text = "        " + part(text, 11:length(text));
            else
                text = vv_help_wrap(vv_help_flat(paragraphs(j).content), "        ");
            end
            mprintf("%s\n", text);
        end
    end
    descriptions = xmlXPath(doc, "//db:refsection[db:title=''Description'']/db:para", ..
                            vv_help_namespace());
    if size(descriptions, "*") > 0 then
        mprintf("\nDescription\n");
    end
    for k = 1:size(descriptions, "*")
        mprintf("%s\n", vv_help_wrap(vv_help_flat(descriptions(k).content), "    "));
    end
    examples = xmlXPath(doc, "//db:programlisting[@role=''example'']", vv_help_namespace());
    if size(examples, "*") > 0 then
        mprintf("\nExamples\n");
    end
    for k = 1:size(examples, "*")
        code = strsplit(strcat(examples(k).content, ascii(10)), ascii(10));
        filled = find(stripblanks(code) <> "");
        if filled <> [] then
            code = code(filled(1):filled($));
        end
        mprintf("    %s\n", code);
    end
    xmlDelete(doc);
endfunction

function ns = vv_help_namespace()
    ns = ["db", "http://docbook.org/ns/docbook"];
endfunction

// The text of the first node at path, on one line.
function text = vv_help_text(doc, path)
    nodes = xmlXPath(doc, path, vv_help_namespace());
    text = "";
    if size(nodes, "*") > 0 then
        text = vv_help_flat(nodes(1).content);
    end
endfunction

// A text (a column of its lines) on one line, runs of blanks made one.
function text = vv_help_flat(text)
    text = strcat(text, " ");
    text = stripblanks(strsubst(strsubst(text, ascii(10), " "), ascii(9), " "));
    text = strsubst(text, "/  +/", " ", "r");
endfunction

// A paragraph in lines of at most 78 characters after the indent.
function lines = vv_help_wrap(text, indent)
    words = strsplit(text, " ");
    lines = [];
    line = "";
    for w = words'
        if line <> "" & length(indent) + length(line) + 1 + length(w) > 78 then
            lines = [lines; indent + line];
            line = w;
        elseif line == "" then
            line = w;
        else
            line = line + " " + w;
        end
    end
    if line <> "" then
        lines = [lines; indent + line];
    end
    lines = strcat(lines, ascii(10));
endfunction
