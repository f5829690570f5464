// Building requests for the in-process service and taking its answers apart.
#include "ServiceFixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace simtest {

// Turns a request built piece by piece into a sealed packet, hands it to a service in the same
// process and splits the answer into its fields. Each test gets its own temporary tree, device
// folder and service, and the destructor takes them down in the order that releases files before
// they are deleted. Exchange returns the raw bytes, even none, while Ask insists on exactly one
// valid packet. Snapshot and OpenDescriptors let tests see side effects that no answer reports.
Request& Request::Word(DWORD word) {
    const auto* bytes = reinterpret_cast<const BYTE*>(&word);
    m_body.insert(m_body.end(), bytes, bytes + sizeof word);
    return *this;
}

Request& Request::Bytes(const std::vector<BYTE>& bytes) {
    m_body.insert(m_body.end(), bytes.begin(), bytes.end());
    return *this;
}

// An empty text still adds its closing 0, so the receiver finds a string there.
Request& Request::Text(const std::string& text) {
    m_body.insert(m_body.end(), text.begin(), text.end());
    m_body.push_back(0);
    return *this;
}

std::vector<BYTE> Request::Sealed() const {
    const auto length = static_cast<DWORD>(dtp::DTP_BASE_HEADER + m_body.size());
    // The length covers header and body only; the extra zeroed bytes lie behind the packet. One
    // word as body gives a length of 12 + 4 = 16.
    std::vector<BYTE> packet(length + dtp::DTP_HEADER_SIZE, 0);
    std::copy(m_body.begin(), m_body.end(), packet.begin() + dtp::DTP_BASE_HEADER);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = dtp::DTP_FLAG_DATA;
    header->type = m_type;
    // Sealed last, when the body, the flags and the type are in place.
    dtp::SealPacket(*header, length);
    return packet;
}

ServiceTest::ServiceTest() {
    std::string pattern = (fs::temp_directory_path() / "kivo-sim-test-XXXXXX").string();
    // mkdtemp replaces the X characters inside the pattern's own buffer, which is why the pattern
    // is a writable string.
    root = mkdtemp(pattern.data());
    served = root / "served";
    flash = served / sim::kFlashDisk;
    outside = root / "outside";
    fs::create_directories(flash);
    fs::create_directories(served / sim::kStorageCard);
    fs::create_directories(outside);
    // Made after the folders exist, and before the service, which is built on it.
    folder = std::make_unique<sim::DeviceFolder>(served.string(), false, false);
    service = std::make_unique<sim::DeviceService>(*folder, 0);
}

ServiceTest::~ServiceTest() {
    // The service goes first, so that the files it holds are closed before the tree is removed.
    service.reset();
    fs::remove_all(root);
}

std::vector<BYTE> ServiceTest::Exchange(const Request& request) {
    std::vector<BYTE> packet = request.Sealed();
    std::vector<BYTE> outbox;
    service->Handle(*reinterpret_cast<const dtp::DtpCommonHeader*>(packet.data()), outbox);
    return outbox;
}

Answer ServiceTest::Ask(const Request& request) {
    const std::vector<BYTE> outbox = Exchange(request);
    Answer answer;
    const auto available = static_cast<DWORD>(outbox.size());
    EXPECT_GE(available, dtp::DTP_HEADER_SIZE) << "no answer";
    // EXPECT_GE does not leave the function, and ASSERT cannot be used in one that returns a
    // value. Without this return a short answer would be read past its end.
    if (available < dtp::DTP_HEADER_SIZE) {
        return answer;
    }
    EXPECT_EQ(dtp::CheckPacket(outbox.data(), available), dtp::PacketCheck::Valid);
    const auto* header = reinterpret_cast<const dtp::DtpCommonHeader*>(outbox.data());
    // The packet's length equals all that came back, so no second packet follows it.
    EXPECT_EQ(header->length, available) << "not exactly one packet";
    EXPECT_LE(header->length, dtp::DTP_MAX_PACKET);
    EXPECT_NE(header->flags & dtp::DTP_FLAG_TO_CLIENT, 0);
    EXPECT_EQ(header->type, request.Type());
    answer.flags = header->flags;
    answer.type = header->type;
    answer.param = header->param;
    answer.value = header->value;
    answer.block.assign(outbox.begin() + dtp::DTP_BASE_HEADER, outbox.end());
    return answer;
}

void ServiceTest::WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the content is on file
    // when the method returns.
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> ServiceTest::Snapshot(const fs::path& folder) {
    std::vector<std::string> entries;
    // The iterator lists links to folders but does not enter them, so a link leading out adds only
    // its own name.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string line = entry.path().lexically_relative(folder).string();
        // This test follows links, so a link to a file is recorded with the content of its target.
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            line += "=" + std::string(std::istreambuf_iterator<char>(in), {});
        }
        entries.push_back(line);
    }
    // Directory order is unspecified; without sorting, two pictures of the same tree could differ.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The listing itself needs a descriptor and counts it. That one is in each result, so compare two
// counts and do not rely on a single one.
std::size_t OpenDescriptors() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

} // namespace simtest
