// copy::LocalDigest: the SHA-256 of a PC file, worked out on a thread of its own
// while the link is busy, so that a verified copy costs one more pass over the link
// and nothing more. A file being downloaded is followed as it grows: its bytes are
// hashed as they arrive.
#pragma once

#include "client/DtpClient.h"

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>

namespace copy {

class LocalDigest {
public:
    // Starts hashing `path` at once. A `growing` file is being written in order
    // from its start, each byte once (a download): it is followed until Get, and
    // hashed whole again if it turns out shorter than what was followed.
    explicit LocalDigest(const std::string& path, bool growing = false);
    ~LocalDigest();
    // The hashing thread writes into this object: it stays where it is.
    LocalDigest(const LocalDigest&) = delete;
    LocalDigest& operator=(const LocalDigest&) = delete;

    // Waits for the digest of the whole file as it is now (a growing file is
    // complete by then); false when the file could not be read.
    bool Get(dtp::CSha256::Digest& digest);

private:
    bool Hash();
    void Complete();

    std::string m_path;
    bool m_growing;
    std::mutex m_lock;
    std::condition_variable m_grown;
    bool m_complete = false;
    // Made before the thread starts, which writes it.
    dtp::CSha256::Digest m_digest{};
    std::future<bool> m_done;
};

} // namespace copy
