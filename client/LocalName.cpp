// Checking device-supplied names before they become local paths.
#include "client/LocalName.h"

#include <cstring>

namespace dtp {

bool IsSafeLocalName(const char* name, std::size_t fieldSize) {
    // The search is bounded by the field, so a name without a terminator is refused instead of
    // being read past its end.
    const void* end = std::memchr(name, '\0', fieldSize);
    if (end == nullptr) {
        return false;
    }
    const std::string_view text(name, static_cast<const char*>(end) - name);
    return !text.empty() && text != "." && text != ".." && text.find('/') == std::string::npos;
}

bool MakeLocalPath(const std::string& folder, const char* name, std::string& path,
                   std::size_t fieldSize) {
    if (!IsSafeLocalName(name, fieldSize)) {
        return false;
    }
    path = folder;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    // The append reads up to the terminator, which the check above has already found within the
    // field.
    path += name;
    return true;
}

} // namespace dtp
