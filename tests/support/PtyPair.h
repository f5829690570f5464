// A pseudo-terminal pair for tests: the test plays the device on the master side
// while the code under test opens the slave by its path.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }

    // Writes all bytes to the master side.
    void Send(const void* data, std::size_t count);
    void Send(const std::vector<unsigned char>& bytes) { Send(bytes.data(), bytes.size()); }
    // Reads from the master side until `count` bytes have come or the time is up.
    std::vector<unsigned char> Receive(std::size_t count,
                                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Reads whatever arrives until nothing more comes for `quiet`.
    std::vector<unsigned char>
    Drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(50));
    // Closes the master, which hangs up the slave side as an unplugged device would.
    void Hangup();

private:
    int m_master = -1;
    int m_slaveKeeper = -1;
    std::string m_slavePath;
};

} // namespace testsupport
