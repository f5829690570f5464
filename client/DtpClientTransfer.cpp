// dtp::CDtpClient: whole-file upload and download, their chunk loops and Cancel.
#include "DtpClient.h"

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

} // namespace

bool CDtpClient::Upload(const char* local, const char* remote, TransmitFileFlag flag) {
    JoinWorker();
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
    if (!accepted) {
        return false;
    }
    {
        std::lock_guard lock(m_lock);
        std::strcpy(m_transFile.path, local);
        m_transFile.chunksDone = 0;
    }
    if (m_transFile.fileSize == 0) {
        OnSendData(TransferSnapshot());
        return true;
    }
    return StartTransfer(DTP_Upload, &CDtpClient::DoUpload);
}

bool CDtpClient::Download(const char* remote, const char* local, TransmitFileFlag flag) {
    JoinWorker();
    const int fd =
        FitsTransferPath(local)
            ? open(local, O_WRONLY | O_CREAT | O_CLOEXEC | (flag ? O_TRUNC : O_EXCL), 0666)
            : -1;
    if (fd < 0) {
        std::lock_guard lock(m_lock);
        m_result = RESULT_LOCAL_FILE_FAILED;
        return false;
    }
    if (!CommandString(DTP_Download, remote)) {
        close(fd);
        return false;
    }
    DWORD fileSize = 0;
    {
        std::lock_guard lock(m_lock);
        m_transFile.chunksDone = 0;
        SetTransferOffset(0);
        std::strcpy(m_transFile.path, local);
        fileSize = m_transFile.fileSize;
    }
    close(fd);
    if (fileSize == 0) {
        OnReceiveData(TransferSnapshot());
        return true;
    }
    return StartTransfer(DTP_Download, &CDtpClient::DoDownload);
}

void CDtpClient::DoDownloadFile(const DtpCommonHeader* packet) {
    if (packet->length < DTP_HEADER_SIZE) {
        return;
    }
    m_transFile.fileSize = packet->param;
    m_transFile.chunkCount = static_cast<WORD>(packet->value);
}

void CDtpClient::ReceiveChunk(const DtpCommonHeader* packet) {
    std::lock_guard lock(m_lock);
    if (m_transFile.transferType != DTP_Download || packet->length < DTP_HEADER_SIZE) {
        return;
    }
    // Only the chunk asked for, whole inside the packet and the file, is written.
    const DWORD count = packet->value;
    if (count == 0 || count > packet->length - DTP_HEADER_SIZE ||
        packet->param != TransferOffset() || packet->param > m_transFile.fileSize ||
        count > m_transFile.fileSize - packet->param) {
        return;
    }
    DoReceiveData(packet);
}

bool CDtpClient::StartTransfer(DWORD type, DWORD (*loop)(void*)) {
    {
        std::lock_guard lock(m_lock);
        m_transFile.transferType = type;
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

DWORD CDtpClient::DoUpload(void* client) {
    auto& self = *static_cast<CDtpClient*>(client);
    DWORD outcome = 0;
    for (;;) {
        // Reset before looking at the stop flag, so that a Cancel is never missed.
        self.m_transferEvent.Reset();
        if (!self.TransferGoesOn()) {
            break;
        }
        bool sent = false;
        {
            std::lock_guard lock(self.m_lock);
            sent = self.DoSendData(DTP_UploadChunk);
        }
        if (sent) {
            const bool answered = self.m_transferEvent.Wait(kChunkWaitMs);
            if (self.m_stopTransfer) {
                outcome = kLoopFailed;
                break;
            }
            const DWORD result = self.GetResult();
            if (answered && result != 0) {
                self.DoError(result);
                outcome = kLoopFailed;
                break;
            }
        } else if (self.DeviceGone()) {
            outcome = kLoopFailed;
            break;
        }
        self.OnSendData(self.TransferSnapshot());
    }
    if (self.m_stopTransfer) {
        outcome = kLoopFailed;
    }
    self.m_loopIdle.Set();
    return outcome;
}

DWORD CDtpClient::DoDownload(void* client) {
    auto& self = *static_cast<CDtpClient*>(client);
    DWORD outcome = 0;
    for (;;) {
        // Reset before looking at the stop flag, so that a Cancel is never missed.
        self.m_transferEvent.Reset();
        if (!self.TransferGoesOn()) {
            break;
        }
        bool sent = false;
        {
            std::lock_guard lock(self.m_lock);
            sent = self.DoAckReceive(kAskForChunk);
        }
        if (sent) {
            self.m_transferEvent.Wait(kChunkWaitMs);
        } else if (self.DeviceGone()) {
            outcome = kLoopFailed;
            break;
        }
    }
    if (self.m_stopTransfer) {
        outcome = kLoopFailed;
    } else if (outcome == 0) {
        // Asking for the offset at the file's end tells the device it is complete.
        std::lock_guard lock(self.m_lock);
        self.DoAckReceive(kAskForChunk);
    }
    self.m_loopIdle.Set();
    return outcome;
}

void CDtpClient::DoError(DWORD code) {
    {
        std::lock_guard lock(m_lock);
        m_result = code;
        m_transFile.transferType = 0;
        m_transFile.path[0] = '\0';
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
