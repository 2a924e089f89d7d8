// Where the command line finds the files shipped with the library.
#ifndef VUDEVIVA_CLI_PATHS_HPP
#define VUDEVIVA_CLI_PATHS_HPP

#include <string>

namespace vudeviva::cli {

// The shipped tesselation directory, as a prefix ending with '/': next to
// the executable's tree (data/tesselations/ beside or above its directory)
// when there is one, else the source tree the build was configured from.
std::string Default_Tesselation_Directory();

}  // namespace vudeviva::cli

#endif
