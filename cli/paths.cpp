/*
 * Finds the tesselation data from where the running executable lies, so the result does not depend
 * on the current directory unless every other choice is missing. The directory above the
 * executable's is tried before its own.
 */
#include "paths.hpp"

#include <filesystem>
#include <system_error>

namespace vudeviva::cli {

namespace {

bool Is_Directory(const std::filesystem::path &p) {
  std::error_code ignored;
  // The error_code overload turns a failed lookup into "not a directory" instead of an exception.
  return std::filesystem::is_directory(p, ignored);
}

}  // namespace

std::string Default_Tesselation_Directory() {
  std::error_code failed;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (!failed) {
    // build/vudeviva-price in the source tree, or bin/ beside an installed data/.
    for (const char *up : {"..", "."}) {
      const std::filesystem::path dir = exe.parent_path() / up / "data" / "tesselations";
      // Normalising drops the "..": /src/build/../data/tesselations becomes
      // /src/data/tesselations, and the slash is added because callers use the result as a prefix.
      if (Is_Directory(dir)) return dir.lexically_normal().string() + "/";
    }
  }
#ifdef VUDEVIVA_TESSELATION_DIR
  return VUDEVIVA_TESSELATION_DIR;
#else
  return "./";
#endif
}

}  // namespace vudeviva::cli
