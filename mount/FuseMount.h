// mount::FuseMount: the device mounted as a FUSE 3 file system. It hands the
// kernel's requests to DeviceFs on FUSE's threads, until the mount point is
// unmounted or the process is told to stop.
#pragma once

#include <string>
#include <vector>

namespace mount {

struct MountRequest {
    std::string mountPoint;
    // Stays in the foreground (and shows FUSE's own messages) instead of
    // going to the background once mounted.
    bool foreground = false;
    // Options for FUSE ("ro", "allow_other", ...), as given after -o.
    std::vector<std::string> options;
};

class FuseMount {
public:
    // The name the mount shows in the file manager and in df.
    static constexpr const char* kVolumeName = "Kivo";

    // Mounts the device and serves it; returns once it is unmounted: 0, or 1
    // after FUSE said what went wrong on standard error.
    static int Run(const MountRequest& request);
};

} // namespace mount
