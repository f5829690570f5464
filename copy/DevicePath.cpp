// Device path rules.
#include "copy/DevicePath.h"

#include <algorithm>
#include <cctype>

namespace copy {

std::string JoinDevicePath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    // Trimming the folder first lets the root come in as "\" or as "": either one joined with
    // "a.mp3" gives "\a.mp3".
    while (!path.empty() && path.back() == '\\') {
        path.pop_back();
    }
    return path + "\\" + name;
}

std::string DeviceBaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    // A path without a backslash is its own last component; one that ends in a backslash has an
    // empty one.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DeviceFolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('\\');
    // For "\a.mp3" the backslash is at 0, so the result is "", which JoinDevicePath turns back
    // into "\a.mp3".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool SameDevicePath(const std::string& one, const std::string& other) {
    // Paths of different lengths are never equal. The casts are needed because tolower is
    // undefined for negative char values.
    return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

bool HasDeviceWildcard(const std::string& path) {
    // Only the last component counts: "\a*\b.txt" is no pattern.
    return DeviceBaseName(path).find_first_of("*?") != std::string::npos;
}

bool IsDeviceName(const std::string& name, std::string& why) {
    if (name.empty() || name == "." || name == "..") {
        why = "not a name the device can hold";
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Compared unsigned, since bytes from 0x80 up would be negative in a signed char and be
        // refused as control characters.
        if (byte < 0x20 || byte == 0x7F) {
            why = "the device cannot hold names with control characters";
            return false;
        }
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            why = std::string("the device cannot hold names with \"") + c + "\"";
            return false;
        }
    }
    // back() needs a non-empty name, which the first check guarantees.
    if (name.back() == '.' || name.back() == ' ') {
        why = "the device cannot hold names ending in a dot or a space";
        return false;
    }
    return true;
}

} // namespace copy
