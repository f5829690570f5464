// A device for the sync job held in memory: its files by device path, a log
// of every call, and failures to order.
#pragma once

#include "TempFolder.h"
#include "contacts/Contacts.h"

#include <map>
#include <string>
#include <vector>

namespace contacts::testing {

inline const std::string kFakeStorePath = "\\My Flash Disk\\PIM\\Contacts.pcd";
inline const std::string kFakeLogPath = "\\My Flash Disk\\PIM\\ConDeletedItems.dat";
inline const std::string kFakeWordPath = "\\My Flash Disk\\PIM\\KivoSync.id";

class FakeDevice : public IContactDevice {
public:
    void SetBlocking(bool blocking) override { calls.push_back(blocking ? "block" : "unblock"); }
    void CreateDirectory(const std::string& path) override { calls.push_back("mkdir " + path); }
    DownloadResult Download(const std::string& devicePath, const std::string& localPath) override {
        calls.push_back("get " + devicePath);
        if (failDownload) {
            return DownloadResult::Failed;
        }
        const auto file = files.find(devicePath);
        if (file == files.end()) {
            return DownloadResult::Missing;
        }
        WriteBytes(localPath, file->second);
        return DownloadResult::Done;
    }
    bool Upload(const std::string& localPath, const std::string& devicePath) override {
        calls.push_back("put " + devicePath);
        const std::string bytes = ReadBytes(localPath);
        if (devicePath == failUpload) {
            // What a link that fails on the way leaves on the device.
            files[devicePath] = bytes.substr(0, bytes.size() / 2);
            return false;
        }
        files[devicePath] = bytes;
        return true;
    }
    bool DeleteFile(const std::string& devicePath) override {
        calls.push_back("rm " + devicePath);
        return files.erase(devicePath) == 1;
    }
    bool MoveFile(const std::string& from, const std::string& to) override {
        calls.push_back("mv " + from + " " + to);
        if (failMove || !files.contains(from) || files.contains(to)) {
            return false;
        }
        files[to] = files[from];
        files.erase(from);
        return true;
    }
    bool Connected() override { return connected; }

    // The store as the device holds it, read through the scratch file.
    std::unique_ptr<CContactList> Store(const std::string& scratch) {
        WriteBytes(scratch, files[kFakeStorePath]);
        auto list = std::make_unique<CContactList>();
        list->Load(scratch);
        return list;
    }
    // Replaces the store, as the device program writes it.
    void SetStore(const CContactList& list, const std::string& scratch) {
        list.Save(scratch);
        files[kFakeStorePath] = ReadBytes(scratch);
    }

    std::map<std::string, std::string> files;
    std::vector<std::string> calls;
    bool failDownload = false;
    bool failMove = false;
    bool connected = true;
    std::string failUpload;
};

} // namespace contacts::testing
