// Building and comparing trees for copy tests.
#include "TreeFixture.h"

#include <algorithm>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

// Turns lists of paths into trees with predictable bytes, and trees into sorted lines, so that a
// tree and its copy compare as two vectors of strings. Files are written and read in binary mode,
// which keeps the sizes and hashes exact. A path must not be empty, because its last character is
// read to tell folders from files.
void BuildTree(const fs::path& root, const std::vector<std::string>& paths, std::size_t size) {
    for (const std::string& path : paths) {
        if (path.back() == '/') {
            fs::create_directories(root / path);
            continue;
        }
        fs::create_directories((root / path).parent_path());
        // The length of the path is added, so "a.mp3" with a size of 3000 gives 3005 bytes and
        // paths of different length give files of different size.
        std::string bytes(size + path.size(), '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>(path[i % path.size()] + i / 7);
        }
        WriteFile(root / path, bytes);
    }
}

std::vector<std::string> DescribeTree(const fs::path& root) {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            entries.push_back(name + "/");
        } else {
            // std::hash promises equal values only within one run of a program, so these lines
            // serve to compare two trees, not to be stored as expectations.
            const std::string bytes = ReadFile(entry.path());
            entries.push_back(name + ":" + std::to_string(bytes.size()) + ":" +
                              std::to_string(std::hash<std::string>{}(bytes)));
        }
    }
    // Directory iteration has no fixed order; without sorting, equal trees could give different
    // lists.
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
