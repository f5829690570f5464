// A private file that a fuzz target writes its input to, for loaders that read files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace contacts::testing {

inline const std::string& FuzzFilePath(const char* name) {
    static const std::string path = [name] {
        std::string pattern = "/tmp/kivo-fuzz-XXXXXX";
        const char* folder = mkdtemp(pattern.data());
        if (!folder) {
            std::abort();
        }
        return std::string(folder) + "/" + name;
    }();
    return path;
}

inline void WriteFuzzFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace contacts::testing
