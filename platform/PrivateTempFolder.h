// The user's private temporary folder: where temporary copies of the user's
// files go, never a fixed name in a folder that other users share.
#pragma once

#include <string>

namespace platform {

// "$XDG_RUNTIME_DIR/kivo-temp/", or without XDG_RUNTIME_DIR a folder
// "kivo-temp-<uid>" in $TMPDIR (or /tmp); created with mode 0700 when missing,
// with its trailing "/". Throws std::system_error when the folder cannot be
// made, or when it exists but is not a folder that only this user can reach
// (another user's, a symbolic link, open to others).
std::string PrivateTempFolder();

} // namespace platform
