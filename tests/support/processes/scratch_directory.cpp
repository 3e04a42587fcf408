/*
 * Makes a uniquely named directory and deletes its whole tree on destruction.
 */
#include "scratch_directory.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace talvex::tools {

ScratchDirectory::ScratchDirectory()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "talvex-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace talvex::tools
