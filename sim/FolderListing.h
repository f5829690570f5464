// sim::FolderListing: the listing requests. A search path names a device folder
// and a name pattern; the answer holds a count word and the directory entries of
// the matching names, sorted, cut to the whole entries that fit one packet.
#pragma once

#include "sim/DeviceFolder.h"
#include "sim/ServiceRequest.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sim {

class FolderListing {
public:
    explicit FolderListing(const DeviceFolder& folder) : m_folder(folder) {}

    // The enumeration (hidden names only when it asks for all files) and the
    // search for the first file, which lists hidden names too.
    void EnumFiles(ServiceRequest& request) const;
    void FindFirstFile(ServiceRequest& request) const;

    // The attribute record of the entry `name` described by `info`.
    static WIN32_FILE_ATTRIBUTE_DATA Attributes(const std::string& name, const struct stat& info);

private:
    // The listing of the request's search path, or nothing (answered).
    std::optional<std::vector<BYTE>> List(ServiceRequest& request, bool hidden) const;
    // The names in `local` that match `pattern` and stay inside the device (a
    // symbolic link that leads out is left out), sorted; nothing when the folder
    // cannot be read.
    std::optional<std::vector<std::string>> MatchingNames(const std::string& devicePath,
                                                          const std::string& local,
                                                          const std::string& pattern,
                                                          bool hidden) const;
    // The count word and the entries of `names` that fit one packet.
    static std::vector<BYTE> Entries(const std::string& local,
                                     const std::vector<std::string>& names);

    const DeviceFolder& m_folder;
};

} // namespace sim
