#include "ctl/byte_files.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "ctl/system.h"

namespace talvex::ctl {

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    if (IsStandardStream(path)) {
        UseBinaryMode(stdin);
        return {std::istreambuf_iterator<char>(std::cin), {}};
    }
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

bool WriteBytes(const std::string& path, std::span<const unsigned char> bytes)
{
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const auto size = static_cast<std::streamsize>(bytes.size());
    if (IsStandardStream(path)) {
        std::cout.flush();
        UseBinaryMode(stdout);
        return static_cast<bool>(std::cout.write(data, size).flush());
    }
    std::ofstream file(path, std::ios::binary);
    return static_cast<bool>(file.write(data, size));
}

}  // namespace talvex::ctl
