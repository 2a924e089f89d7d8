// Unloads the vudeviva toolbox loaded by loader.sce.
exec(get_absolute_file_path("unloader.sce") + "etc" + filesep() + "vudeviva.quit", -1);
