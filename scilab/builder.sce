// The toolbox in this directory is already built: its gateway, the library
// it links and the compiled macros come from vudeviva's CMake build
// (make build, then make scilab-package for this archive). Nothing to do
// but load it.
mprintf("vudeviva: a binary toolbox, built by CMake; load it with loader.sce\n");
