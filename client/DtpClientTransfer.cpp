// dtp::CDtpClient: whole-file upload and download, their chunk loops and Cancel.
#include "client/DtpClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace dtp {
namespace {

constexpr WORD kAskForChunk = static_cast<WORD>(DTP_DownloadChunk) << 8;
constexpr DWORD kLoopFailed = 0xFFFFFFFF;

bool FitsTransferPath(const char* path) {
    return std::strlen(path) < sizeof(DtpTransFile::path);
}

DWORD ChunksOf(DWORD size) {
    return size / DTP_CHUNK_SIZE + (size % DTP_CHUNK_SIZE != 0 ? 1 : 0);
}

using Clock = std::chrono::steady_clock;

// The tries of the chunk in flight and the time since the transfer last moved: a
// chunk that fails too often in a row, or no progress for too long, ends it.
class TryCounter {
public:
    // `cap`: the time by which the whole loop ends, progress or not.
    explicit TryCounter(Clock::time_point cap) : m_cap(cap) { Progress(); }
    void Progress() {
        m_failed = 0;
        m_deadline = std::min(m_cap, Clock::now() +
                                         std::chrono::milliseconds(CDtpClient::kNoProgressLimitMs));
    }
    // Counts a failed try: the code that ends the transfer, or 0 to try again.
    DWORD Failed() {
        if (Clock::now() >= m_cap) {
            return RESULT_VERIFY_TIMED_OUT;
        }
        if (++m_failed >= CDtpClient::kMaxChunkTries) {
            return RESULT_RETRIES_EXHAUSTED;
        }
        return Clock::now() >= m_deadline ? RESULT_NO_PROGRESS : 0;
    }
    Clock::time_point Deadline() const { return m_deadline; }
    // How long to wait for what is due at `due`, within the deadline and at most
    // one chunk wait.
    unsigned WaitMs(Clock::time_point due) const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(std::min(due, m_deadline) - Clock::now());
        return static_cast<unsigned>(
            std::clamp<long long>(left.count(), 0, CDtpClient::kChunkWaitMs));
    }

private:
    unsigned m_failed = 0;
    Clock::time_point m_cap;
    Clock::time_point m_deadline;
};

} // namespace

bool CDtpClient::Upload(const char* local, const char* remote, TransmitFileFlag flag) {
    JoinWorker();
    m_verifiedAfterReset = false;
    {
        std::lock_guard lock(m_lock);
        if (!FitsTransferPath(local)) {
            // The transfer record could not name the file the chunks come from.
            m_result = RESULT_LOCAL_FILE_FAILED;
            return false;
        }
        if (!DoInitFile(local)) {
            return false;
        }
        if (m_transFile.fileSize == 0) {
            SetTransferOffset(0);
            m_transFile.chunkCount = 0;
        }
    }
    if (!RequestUpload(remote, flag)) {
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        std::strcpy(m_transFile.path, local);
        m_transFile.chunksDone = 0;
        m_chunkEnd = 0;
        m_lastChunkSends = 0;
        m_uploadTarget = remote;
        KeepTransferEnds(local, remote);
        if (m_transFile.fileSize != 0) {
            m_localFile = open(local, O_RDONLY | O_CLOEXEC);
        }
    }
    if (m_transFile.fileSize == 0) {
        OnSendData(TransferSnapshot());
        return true;
    }
    return StartTransfer(DTP_Upload, &CDtpClient::DoUpload);
}

// Asks the device to take the file. An answer lost to a corrupted packet or
// never seen is asked for again, as a chunk would be: a replacing request opens
// the same file afresh, so a second one does no harm.
bool CDtpClient::RequestUpload(const char* remote, TransmitFileFlag flag) {
    for (unsigned tried = 1;; ++tried) {
        const int size = EncodeArgument(remote, DTP_HEADER_SIZE);
        if (size == 0) {
            return false;
        }
        m_header->flags = DTP_FLAG_DATA;
        m_header->type = DTP_Upload;
        m_header->param = m_transFile.fileSize;
        std::memcpy(m_buffer.get() + 16, &m_transFile.chunkCount, sizeof(WORD));
        m_buffer[18] = flag;
        const WORD timeout = m_timeout;
        m_timeout = kUploadRequestTimeoutMs;
        const bool accepted = Command(*m_header, DTP_HEADER_SIZE + size + 5);
        m_timeout = timeout;
        const DWORD failure = GetResult();
        const bool lost = failure == RESULT_LINK_RESET || failure == DTP_RESULT_CommandTimeOut;
        if (accepted || !lost || flag != TRANSMIT_REPLACE || tried >= kMaxChunkTries) {
            return accepted;
        }
        SettleLink();
    }
}

bool CDtpClient::Download(const char* remote, const char* local, TransmitFileFlag flag) {
    JoinWorker();
    m_verifiedAfterReset = false;
    const int fd =
        FitsTransferPath(local)
            ? open(local, O_WRONLY | O_CREAT | O_CLOEXEC | (flag ? O_TRUNC : O_EXCL), 0666)
            : -1;
    if (fd < 0) {
        std::lock_guard lock(m_lock);
        m_result = RESULT_LOCAL_FILE_FAILED;
        return false;
    }
    if (!RequestDownload(remote)) {
        close(fd);
        return false;
    }
    DWORD fileSize = 0;
    {
        std::lock_guard lock(m_lock);
        m_transFile.chunksDone = 0;
        SetTransferOffset(0);
        std::strcpy(m_transFile.path, local);
        KeepTransferEnds(local, remote);
        fileSize = m_transFile.fileSize;
        if (fileSize != 0) {
            m_localFile = fd;
        }
    }
    if (fileSize == 0) {
        close(fd);
        OnReceiveData(TransferSnapshot());
        return true;
    }
    return StartTransfer(DTP_Download, &CDtpClient::DoDownload);
}

bool CDtpClient::RequestDownload(const char* remote) {
    {
        std::lock_guard lock(m_lock);
        m_downloadAnswered = false;
    }
    // The size and chunk count travel in the answer's words, which only an answer
    // with data holds.
    SetResultBuffer(nullptr, 0, 2 * sizeof(DWORD));
    const bool answered = CommandString(DTP_Download, remote);
    SetResultBuffer(nullptr, 0);
    std::lock_guard lock(m_lock);
    if (answered && !m_downloadAnswered) {
        m_result = RESULT_BAD_ANSWER;
    }
    return answered && m_downloadAnswered;
}

void CDtpClient::DoDownloadFile(const DtpCommonHeader* packet) {
    if (packet->length < DTP_HEADER_SIZE) {
        return;
    }
    // Without a size that fits its chunk count, the download could end early
    // and pass for complete.
    if (ChunksOf(packet->param) != packet->value) {
        return;
    }
    m_transFile.fileSize = packet->param;
    m_transFile.chunkCount = static_cast<WORD>(packet->value);
    m_downloadAnswered = true;
}

// Writes the chunk asked for; whether the download loop must look: the file is
// complete, or the chunk could not be written.
bool CDtpClient::ReceiveChunk(const DtpCommonHeader* packet) {
    std::lock_guard lock(m_lock);
    if (m_transFile.transferType != DTP_Download || !m_chunksFlow ||
        packet->length < DTP_HEADER_SIZE) {
        return false;
    }
    // Only the chunk asked for, whole and of its full size, is written, so the
    // file is complete exactly when every chunk has arrived in order.
    const DWORD offset = TransferOffset();
    const DWORD expected = std::min<DWORD>(DTP_CHUNK_SIZE, m_transFile.fileSize - offset);
    if (packet->param != offset || packet->value != expected ||
        packet->value > packet->length - DTP_HEADER_SIZE) {
        return false;
    }
    // The next chunk travels while this one is written.
    const DWORD end = offset + packet->value;
    const bool complete = end >= m_transFile.fileSize;
    bool asked = true;
    if (!complete) {
        m_askedAt = Clock::now();
        asked = DoAckReceive(kAskForChunk, end);
    }
    const bool written = m_readBackSum != nullptr ? HashChunk(packet) : DoReceiveData(packet);
    if (complete && written && m_holdLastReport && m_readBackSum == nullptr) {
        m_heldReport = m_transFile;
        m_reportHeld = true;
    }
    return complete || !asked || !written;
}

// Takes an upload chunk's acknowledgement and sends the next chunk at once, from
// this thread; whether the upload loop must look: the file is complete, the device
// refused the chunk, or the next one could not be sent.
bool CDtpClient::TakeAcknowledgement(const DtpCommonHeader* packet) {
    if (packet->length < DTP_HEADER_SIZE) {
        return false;
    }
    std::lock_guard lock(m_lock);
    if (m_transFile.transferType != DTP_Upload || !m_chunksFlow) {
        return false;
    }
    if (packet->param != 0) {
        m_result = packet->param | DTP_DEVICE_CODE;
        return true;
    }
    // Only the end of the chunk in flight is an acknowledgement: any other value
    // would count data the device never got.
    if (packet->value != m_chunkEnd || m_chunkEnd == TransferOffset()) {
        return false;
    }
    SetTransferOffset(packet->value);
    const DtpTransFile acknowledged = m_transFile;
    const bool complete = packet->value >= m_transFile.fileSize;
    const bool sent = complete || SendChunkAndReadAhead();
    if (complete && m_holdLastReport) {
        m_heldReport = acknowledged;
        m_reportHeld = true;
    } else {
        OnSendData(acknowledged);
    }
    return complete || !sent;
}

bool CDtpClient::StartTransfer(DWORD type, DWORD (*loop)(void*)) {
    {
        std::lock_guard lock(m_lock);
        m_transFile.transferType = type;
        m_chunksFlow = true;
    }
    m_stopTransfer = false;
    m_loopIdle.Reset();
    if (m_blocking) {
        return loop(this) == 0;
    }
    m_worker = std::thread(loop, this);
    return true;
}

bool CDtpClient::TransferGoesOn() const {
    std::lock_guard lock(m_lock);
    return !m_stopTransfer && TransferOffset() < m_transFile.fileSize;
}

DtpTransFile CDtpClient::TransferSnapshot() const {
    std::lock_guard lock(m_lock);
    return m_transFile;
}

bool CDtpClient::DeviceGone() {
    if (IsDevicePresent()) {
        return false;
    }
    m_comm.Close();
    DoError(DTP_RESULT_TransmitDisconnect);
    return true;
}

// Sends the chunk at the offset and reads the one after it while it travels.
// Called with the lock held.
bool CDtpClient::SendChunkAndReadAhead() {
    if (!DoSendData(DTP_UploadChunk)) {
        return false;
    }
    m_askedAt = Clock::now();
    m_chunkEnd = m_header->param + m_header->value;
    m_lastChunkSends += m_chunkEnd == m_transFile.fileSize ? 1 : 0;
    if (m_chunkEnd < m_transFile.fileSize) {
        DoReadAhead(m_chunkEnd);
    }
    return true;
}

// Sends or asks for the chunk at `offset` unless the transfer has moved past it
// meanwhile, in which case the receiver thread has already sent or asked for the
// next one.
bool CDtpClient::TryChunk(bool upload, DWORD offset) {
    std::lock_guard lock(m_lock);
    if (TransferOffset() != offset) {
        return true;
    }
    if (upload) {
        return SendChunkAndReadAhead();
    }
    m_askedAt = Clock::now();
    return DoAckReceive(kAskForChunk, offset);
}

// When the chunk in flight counts as lost.
Clock::time_point CDtpClient::ChunkDue() const {
    std::lock_guard lock(m_lock);
    return m_askedAt + std::chrono::milliseconds(kChunkWaitMs);
}

// Waits until the link has been quiet for a while after a failed try, so that the
// rest of a broken chunk and the resets it causes pass before the chunk is tried
// again. False when the transfer was stopped.
bool CDtpClient::SettleAfterFailedTry(DWORD offset, Clock::time_point deadline) {
    for (;;) {
        m_transferEvent.Reset();
        if (m_stopTransfer) {
            return false;
        }
        if (TransferOffset() != offset || Clock::now() >= deadline ||
            !m_transferEvent.Wait(kSettleMs)) {
            return true;
        }
    }
}

// After an upload failed: whether the device holds the whole file although the
// acknowledgement of the last chunk was lost.
bool CDtpClient::UploadArrivedWhole(DWORD failure) {
    DWORD fileSize = 0;
    std::string target;
    {
        std::lock_guard lock(m_lock);
        if (m_chunkEnd != m_transFile.fileSize) {
            return false;
        }
        // A refusal of the last chunk's first sending is the device's word; one of
        // a later sending may only mean that it already holds the chunk.
        if ((failure & DTP_DEVICE_CODE) != 0 && m_lastChunkSends < 2) {
            return false;
        }
        fileSize = m_transFile.fileSize;
        target = m_uploadTarget;
    }
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!RemoteGetFileAttributesEx(target.c_str(), attributes) || attributes.nFileSizeHigh != 0 ||
        attributes.nFileSizeLow != fileSize) {
        return false;
    }
    std::lock_guard lock(m_lock);
    m_result = 0;
    SetTransferOffset(fileSize);
    return true;
}

// The loop sends or asks for the first chunk and, after a failed try, the one
// that was lost; in between the receiver thread sends or asks for each next chunk
// as soon as the previous one was acknowledged or arrived valid. The loop wakes
// when the file is complete, the device refused a chunk, a chunk could not be sent
// or written, the link was reset, or a chunk is due.
DWORD CDtpClient::RunChunkLoop(bool upload) {
    TryCounter tries(m_loopDeadline);
    DWORD failure = 0;
    DWORD seen = TransferOffset();
    DWORD lostAt = seen;
    bool tryAgain = true;
    bool gone = false;
    for (;;) {
        // Reset before looking at the stop flag, so that a Cancel is never missed.
        m_transferEvent.Reset();
        if (!TransferGoesOn()) {
            break;
        }
        bool lost = false;
        if (tryAgain && !TryChunk(upload, lostAt)) {
            if (DeviceGone()) {
                gone = true;
                break;
            }
            lost = true;
        } else {
            lost = m_transferEvent.Wait(tries.WaitMs(ChunkDue()));
        }
        tryAgain = false;
        if (m_stopTransfer) {
            break;
        }
        if (GetResult() != 0) {
            failure = GetResult();
            break;
        }
        const DWORD offset = TransferOffset();
        if (offset != seen) {
            seen = offset;
            tries.Progress();
        }
        if (!TransferGoesOn()) {
            break;
        }
        if (!lost && Clock::now() < std::min(ChunkDue(), tries.Deadline())) {
            continue;
        }
        NoteTrouble();
        if ((failure = tries.Failed()) != 0 || !SettleAfterFailedTry(offset, tries.Deadline())) {
            break;
        }
        tryAgain = true;
        lostAt = offset;
    }
    {
        std::lock_guard lock(m_lock);
        m_chunksFlow = false;
    }
    if (gone || m_stopTransfer) {
        return kLoopFailed;
    }
    if (upload && failure != 0 && UploadArrivedWhole(failure)) {
        // The last chunk went twice: what the device holds is checked whole.
        std::lock_guard lock(m_lock);
        m_holdLastReport = true;
        m_heldReport = m_transFile;
        m_reportHeld = true;
        return 0;
    }
    if (failure != 0) {
        DoError(failure);
        return kLoopFailed;
    }
    if (!upload) {
        // Asking for the offset at the file's end tells the device it is complete.
        std::lock_guard lock(m_lock);
        DoAckReceive(kAskForChunk);
    }
    return 0;
}

DWORD CDtpClient::DoUpload(void* client) {
    auto& self = *static_cast<CDtpClient*>(client);
    DWORD outcome = self.RunChunkLoop(true);
    if (outcome == 0) {
        outcome = self.FinishTransfer(true);
    }
    self.EndLoop();
    return outcome;
}

DWORD CDtpClient::DoDownload(void* client) {
    auto& self = *static_cast<CDtpClient*>(client);
    DWORD outcome = self.RunChunkLoop(false);
    if (outcome == 0) {
        outcome = self.FinishTransfer(false);
    }
    self.EndLoop();
    return outcome;
}

void CDtpClient::EndLoop() {
    {
        std::lock_guard lock(m_lock);
        CloseLocalFile();
    }
    m_loopIdle.Set();
}

void CDtpClient::DoError(DWORD code) {
    {
        std::lock_guard lock(m_lock);
        m_result = code;
        m_transFile.transferType = 0;
        m_transFile.path[0] = '\0';
        CloseLocalFile();
        if (m_readBackSum != nullptr) {
            // A verification's read-back is no transfer of the front end's.
            return;
        }
    }
    OnError(code);
}

void CDtpClient::JoinWorker() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CDtpClient::Cancel(bool deletePartial) {
    m_stopTransfer = true;
    m_transferEvent.Set();
    m_loopIdle.Wait();
    JoinWorker();
    {
        std::lock_guard lock(m_lock);
        if (deletePartial && m_transFile.transferType == DTP_Download) {
            unlink(m_transFile.path);
        }
        m_transFile.transferType = 0;
        m_transFile.path[0] = '\0';
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kCancelDelayMs));
    DtpCommonHeader packet{};
    packet.flags = 0;
    packet.type = deletePartial ? DTP_CancelDelete : DTP_Cancel;
    m_comm.Send(packet, DTP_BASE_HEADER);
}

} // namespace dtp
