// copy::LocalDigest: the SHA-256 of a PC file, worked out on a thread of its own
// while the link carries the file or its read-back, so that a verified copy costs
// one more pass over the link and nothing more.
#pragma once

#include "client/DtpClient.h"

#include <future>
#include <string>

namespace copy {

class LocalDigest {
public:
    // Starts hashing `path` at once.
    explicit LocalDigest(const std::string& path);
    // The hashing thread writes into this object: it stays where it is.
    LocalDigest(const LocalDigest&) = delete;
    LocalDigest& operator=(const LocalDigest&) = delete;
    // Waits for the digest; false when the file could not be read.
    bool Get(dtp::CSha256::Digest& digest);

private:
    // Made before the thread starts, which writes it.
    dtp::CSha256::Digest m_digest{};
    std::future<bool> m_done;
};

} // namespace copy
