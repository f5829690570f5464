// A simulated device's service in this process, over a fresh temporary folder:
// "served" holds the two storages, and "outside" beside it is what no request may
// reach. Requests are built and sealed by hand; each answer is checked to be one
// sealed packet for the PC and taken apart.
#pragma once

#include "sim/Simulator.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace simtest {

namespace fs = std::filesystem;

// One request's bytes from offset 12 on: words, raw bytes and wire strings, in the
// order they are added.
class Request {
public:
    explicit Request(BYTE type) : m_type(type) {}

    Request& Word(DWORD word);
    Request& Bytes(const std::vector<BYTE>& bytes);
    // `text` as a plain wire string: its bytes and a 0.
    Request& Text(const std::string& text);

    BYTE Type() const { return m_type; }
    // The sealed packet, with room behind it as the link's buffers have.
    std::vector<BYTE> Sealed() const;

private:
    BYTE m_type;
    std::vector<BYTE> m_body;
};

struct Answer {
    BYTE flags = 0;
    BYTE type = 0;
    DWORD param = 0;
    DWORD value = 0;
    // The packet's bytes from offset 12 on (the result block of an answer with data).
    std::vector<BYTE> block;

    bool HasData() const { return (flags & dtp::DTP_FLAG_DATA) != 0; }
    // A failure: an answer without data whose code is not 0.
    bool Failed() const { return !HasData() && param != 0; }
};

class ServiceTest : public ::testing::Test {
protected:
    ServiceTest();
    ~ServiceTest() override;

    // Hands one request to the service and returns what it answered, if anything.
    std::vector<BYTE> Exchange(const Request& request);
    // The one answer the request must get.
    Answer Ask(const Request& request);

    // Writes `content` to `path`, creating the folders on the way.
    static void WriteFile(const fs::path& path, const std::string& content);
    // Every entry under `folder` with the content of each file: a picture of it
    // to compare before and after.
    static std::vector<std::string> Snapshot(const fs::path& folder);

    fs::path root;
    fs::path served;
    fs::path flash;
    fs::path outside;
    std::unique_ptr<sim::DeviceFolder> folder;
    std::unique_ptr<sim::DeviceService> service;
};

// The number of descriptors this process holds open.
std::size_t OpenDescriptors();

} // namespace simtest
