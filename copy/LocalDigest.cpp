// Hashing a PC file beside a transfer.
#include "copy/LocalDigest.h"

namespace copy {

LocalDigest::LocalDigest(const std::string& path)
    : m_done(std::async(std::launch::async,
                        [this, path] { return dtp::CSha256::OfFile(path.c_str(), m_digest); })) {}

bool LocalDigest::Get(dtp::CSha256::Digest& digest) {
    if (!m_done.valid() || !m_done.get()) {
        return false;
    }
    digest = m_digest;
    return true;
}

} // namespace copy
