// dtp::CDtpClient: end-to-end verification. A device file is read back through the
// chunked download into a hash, with the transfer's tries and a deadline; a
// transfer that met a link reset or a chunk tried again is verified this way
// before it counts as complete, since the packets' word sum lets a rare
// corruption through.
#include "client/DtpClient.h"

#include <sys/stat.h>

namespace dtp {
namespace {

using Clock = std::chrono::steady_clock;

// The allowed time grows with the file: a fixed base plus the time the file takes at the slowest
// accepted rate. The size is widened to 64 bits first, because a file of 5,000,000 bytes already
// gives 5,000,000,000 when multiplied by 1000, which a DWORD can't hold.
Clock::time_point ReadBackDeadline(DWORD size) {
    const std::uint64_t ms = CDtpClient::kVerifyBaseMs +
                             std::uint64_t{size} * 1000 / CDtpClient::kVerifyMinBytesPerSecond;
    return Clock::now() + std::chrono::milliseconds(ms);
}

} // namespace

// Clearing both flags keeps trouble or a held report of an earlier transfer from affecting the
// next one, so this has to run before the new transfer can call NoteTrouble.
void CDtpClient::KeepTransferEnds(const char* local, const char* remote) {
    m_localPath = local;
    m_remotePath = remote;
    m_holdLastReport = false;
    m_reportHeld = false;
}

void CDtpClient::NoteTrouble() {
    std::lock_guard lock(m_lock);
    m_holdLastReport = true;
}

// Returns 0 at once for a transfer without trouble. Otherwise the result is 0 only when both
// copies have the same digest, and 0xFFFFFFFF when they differ or can't be compared.
DWORD CDtpClient::FinishTransfer(bool upload) {
    std::string local;
    std::string remote;
    DtpTransFile report{};
    bool held = false;
    {
        // Everything needed later is copied here so that the lock is free again before VerifyCopy,
        // which takes it itself and may run for long, and before the callbacks.
        std::lock_guard lock(m_lock);
        if (!m_holdLastReport) {
            return 0;
        }
        local = m_localPath;
        remote = m_remotePath;
        report = m_heldReport;
        held = m_reportHeld;
    }
    m_verifiedAfterReset = true;
    m_comm.Note("verifying a transfer that met a link reset");
    if (!VerifyCopy(local.c_str(), remote.c_str(),
                    upload ? WrittenCopy::OnDevice : WrittenCopy::OnPc)) {
        // A stop that was asked for ends the verification too, but isn't reported as an error.
        if (!m_stopTransfer) {
            DoError(GetResult());
        }
        return 0xFFFFFFFF;
    }
    m_comm.Note("verified after a link reset");
    // The last progress report was kept back so that the receiver doesn't see a finished transfer
    // before its content is confirmed.
    if (held) {
        upload ? OnSendData(report) : OnReceiveData(report);
    }
    return 0;
}

// The payload starts right after the header; `value` is its length and `param` its offset, so
// param 4096 with value 1024 moves the transfer offset to 5120. The digest depends on byte order,
// so chunks must come here once each and in file order, while ReadBackDigest has m_readBackSum
// set.
bool CDtpClient::HashChunk(const DtpCommonHeader* packet) {
    m_readBackSum->Update(reinterpret_cast<const BYTE*>(packet) + DTP_HEADER_SIZE, packet->value);
    ++m_transFile.chunksDone;
    SetTransferOffset(packet->param + packet->value);
    return true;
}

bool CDtpClient::ReadBackDigest(const char* path, std::uint64_t expectedSize,
                                CSha256::Digest& digest) {
    if (!RequestDownload(path)) {
        return false;
    }
    CSha256 sum;
    DWORD size = 0;
    {
        std::lock_guard lock(m_lock);
        size = m_transFile.fileSize;
        // A different size already proves that the copies differ, so no content has to be read.
        if (expectedSize != kAnySize && expectedSize != size) {
            m_result = RESULT_DEVICE_COPY_DIFFERS;
        } else if (size != 0) {
            m_transFile.transferType = DTP_Download;
            m_transFile.chunksDone = 0;
            m_transFile.path[0] = '\0';
            SetTransferOffset(0);
            // HashChunk reaches the local `sum` through this pointer, which is valid only while
            // this method runs.
            m_readBackSum = &sum;
            m_chunksFlow = true;
            m_loopDeadline = ReadBackDeadline(size);
        }
    }
    if (GetResult() == RESULT_DEVICE_COPY_DIFFERS) {
        // The device began a download that is not wanted.
        DtpCommonHeader cancel{};
        cancel.type = DTP_Cancel;
        m_comm.Send(cancel, DTP_BASE_HEADER);
        return false;
    }
    // An empty file has no chunks to wait for, so the loop is skipped and the digest is that of no
    // bytes.
    const DWORD outcome = size == 0 ? 0 : RunChunkLoop(false);
    {
        std::lock_guard lock(m_lock);
        // The pointer must go before `sum` leaves scope, and the deadline goes back to its maximum
        // so that it can't end a later loop. Both happen on success and on failure.
        m_readBackSum = nullptr;
        m_loopDeadline = Clock::time_point::max();
        m_transFile.transferType = 0;
        if (outcome != 0 && m_result == 0) {
            m_result = RESULT_NO_PROGRESS; // stopped by Cancel
        }
    }
    if (outcome != 0) {
        return false;
    }
    digest = sum.Finish();
    return true;
}

// The entry for use outside a running transfer: it waits for the worker, clears an old stop
// request and marks the loop busy while it reads. The idle event is set again whether or not the
// read succeeds.
bool CDtpClient::RemoteFileDigest(const char* path, CSha256::Digest& digest,
                                  std::uint64_t expectedSize) {
    JoinWorker();
    m_stopTransfer = false;
    m_loopIdle.Reset();
    const bool read = ReadBackDigest(path, expectedSize, digest);
    m_loopIdle.Set();
    return read;
}

bool CDtpClient::VerifyCopy(const char* local, const char* remote, WrittenCopy written) {
    struct stat info {};
    CSha256::Digest here{};
    // The local side is hashed first, so an unreadable file or a directory fails before the device
    // is asked for anything.
    if (stat(local, &info) != 0 || !S_ISREG(info.st_mode) || !CSha256::OfFile(local, here)) {
        std::lock_guard lock(m_lock);
        m_result = RESULT_LOCAL_COPY_UNREADABLE;
        return false;
    }
    const DWORD differs =
        written == WrittenCopy::OnDevice ? RESULT_DEVICE_COPY_DIFFERS : RESULT_LOCAL_COPY_DIFFERS;
    CSha256::Digest there{};
    // A cleared idle event means the call comes from within a transfer. RemoteFileDigest would
    // then wait for the worker and wipe out a stop request, so the read back is called directly.
    const bool inLoop = !m_loopIdle.IsSet();
    const bool read =
        inLoop ? ReadBackDigest(remote, static_cast<std::uint64_t>(info.st_size), there)
               : RemoteFileDigest(remote, there, static_cast<std::uint64_t>(info.st_size));
    std::lock_guard lock(m_lock);
    if (!read || here != there) {
        // ReadBackDigest reports a wrong size as RESULT_DEVICE_COPY_DIFFERS whatever the
        // direction, so after a download it is turned into RESULT_LOCAL_COPY_DIFFERS here. Other
        // read failures keep their own result.
        m_result = read || m_result == RESULT_DEVICE_COPY_DIFFERS ? differs : m_result;
        return false;
    }
    return true;
}

} // namespace dtp
