// The rule for names that come from the device and become part of a local path:
// such a name must stay one entry inside the folder it is copied into.
#pragma once

#include "platform/WinTypes.h"

#include <string>

namespace dtp {

// True when `name`, read from a field of `fieldSize` bytes, is terminated within
// the field, is not empty, is neither "." nor "..", and holds no "/".
bool IsSafeLocalName(const char* name, std::size_t fieldSize = MAX_PATH);

// Appends a device-supplied name to a local folder path (adding the one "/"
// between them); false, leaving `path` alone, when the name is not safe.
bool MakeLocalPath(const std::string& folder, const char* name, std::string& path,
                   std::size_t fieldSize = MAX_PATH);

} // namespace dtp
