// The session after atoms_install.sce: the toolbox is neither installed nor
// loaded, and its directory is gone.
assert_checkfalse(atomsIsInstalled("vudeviva"));
assert_checkfalse(isdef("loscb"));
assert_checkfalse(isdir(SCIHOME + "/atoms/vudeviva"));
