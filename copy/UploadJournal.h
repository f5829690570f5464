// copy::UploadJournal: the device's temporary upload files that are in flight,
// written down on the PC so that the next connection removes what a killed
// process or an unplugged device left behind. Kept per device directory in the
// user's private temporary folder; only names of the temporary pattern are ever
// written or removed.
#pragma once

#include <string>
#include <vector>

namespace copy {

class UploadJournal {
public:
    // The journal of the devices found through the current KIVO_DEVICE_DIR (or the
    // standard directories).
    UploadJournal();
    explicit UploadJournal(std::string file) : m_file(std::move(file)) {}

    void Add(const std::string& devicePath);
    void Remove(const std::string& devicePath);
    std::vector<std::string> Entries() const;

    // A fresh temporary name: "~kivo-" and eight hexadecimal digits, then ".tmp".
    static std::string NewTemporaryName();
    static bool IsTemporaryName(const std::string& name);

private:
    void Write(const std::vector<std::string>& entries) const;

    std::string m_file;
};

} // namespace copy
