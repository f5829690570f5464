// Trees of files and folders for copy tests: built from a list of paths, and
// compared entry by entry with their copies.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Builds the tree under `root`: a path ending in "/" is a folder (empty unless
// other paths lie in it), any other a file of `size` bytes made from its name.
void BuildTree(const std::filesystem::path& root, const std::vector<std::string>& paths,
               std::size_t size = 3000);
// Every entry under `root`: "dir/" for folders, "file:SIZE:HASH" for files, sorted.
std::vector<std::string> DescribeTree(const std::filesystem::path& root);
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
