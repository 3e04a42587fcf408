// A fresh directory under the system's temporary directory, removed with
// everything in it when the test is done.
#pragma once

#include <filesystem>

namespace talvex::tools {

class ScratchDirectory {
public:
    // Throws std::runtime_error when no directory can be made.
    ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    ~ScratchDirectory();

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace talvex::tools
