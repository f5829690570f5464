// dtp::CDtpClient: the link, the command exchange and the handling of every packet
// that arrives for the client.
#include "client/DtpClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace dtp {
namespace {

// Requests that change nothing on the device, or set it to the same state again,
// and so may be sent again when a link reset took their answer.
bool Repeatable(BYTE type) {
    switch (type) {
    case DTP_Connect:
    case DTP_GetLastError:
    case DTP_EnumFiles:
    case DTP_EnumAllFiles:
    case DTP_GetDiskFreeSpace:
    case DTP_GetFileAttributesEx:
    case DTP_FindFirstFile:
    case DTP_Download:
        return true;
    default:
        return false;
    }
}

} // namespace

// Counts a call from the receiver thread, so that the destructor can wait for it;
// refuses calls once the client is going.
class CDtpClient::CallbackScope {
public:
    explicit CallbackScope(CDtpClient& client) : m_client(client) {
        std::lock_guard lock(m_client.m_callbackLock);
        m_entered = !m_client.m_closing;
        m_client.m_callbacks += m_entered ? 1 : 0;
    }
    ~CallbackScope() {
        if (m_entered) {
            std::lock_guard lock(m_client.m_callbackLock);
            --m_client.m_callbacks;
            m_client.m_callbacksDone.notify_all();
        }
    }
    CallbackScope(const CallbackScope&) = delete;
    CallbackScope& operator=(const CallbackScope&) = delete;
    bool Entered() const { return m_entered; }

private:
    CDtpClient& m_client;
    bool m_entered = false;
};

CDtpClient::CDtpClient() {
    m_comm.SetClient(this);
}

CDtpClient::~CDtpClient() {
    Shutdown();
}

void CDtpClient::Shutdown() {
    if (!m_loopIdle.IsSet()) {
        m_stopTransfer = true;
        m_transferEvent.Set();
        m_loopIdle.Wait();
    }
    JoinWorker();
    m_comm.SetClient(nullptr);
    std::unique_lock lock(m_callbackLock);
    m_closing = true;
    m_callbacksDone.wait(lock, [this] { return m_callbacks == 0; });
    lock.unlock();
    DeleteFindListing();
}

bool CDtpClient::Open(const char* path) {
    if (m_comm.Enabled()) {
        m_comm.Close();
    }
    const std::size_t length = std::strlen(path);
    if (length >= sizeof(m_devicePath)) {
        m_devicePath[0] = '\0';
        return false;
    }
    std::memcpy(m_devicePath, path, length + 1);
    return m_comm.Open(m_devicePath);
}

bool CDtpClient::Close() {
    m_devicePath[0] = '\0';
    return m_comm.Close();
}

bool CDtpClient::Connect() {
    if (!m_comm.Enabled()) {
        m_comm.Open(m_devicePath[0] != '\0' ? m_devicePath : FindDevicePath());
    }
    m_connected = SendControl(DTP_Connect);
    if (!m_connected) {
        m_comm.Close();
    }
    return m_connected;
}

bool CDtpClient::SendPing() {
    if (!m_comm.Enabled()) {
        m_comm.Open(m_devicePath[0] != '\0' ? m_devicePath : FindDevicePath());
    }
    DtpCommonHeader connect{};
    connect.type = DTP_Connect;
    std::lock_guard lock(m_lock);
    m_pingAnswered = false;
    m_pingAwaited = m_comm.Send(connect, DTP_BASE_HEADER);
    return m_pingAwaited;
}

bool CDtpClient::PingAnswered() const {
    std::lock_guard lock(m_lock);
    return m_pingAnswered;
}

bool CDtpClient::Disconnect() {
    return SendControl(DTP_Disconnect);
}

DWORD CDtpClient::RemoteGetLastError() {
    SendControl(DTP_GetLastError);
    return GetResult();
}

DWORD CDtpClient::GetResult() const {
    std::lock_guard lock(m_lock);
    return m_result;
}

const char* CDtpClient::GetStringResult(DWORD code) {
    return ResultMessage(code);
}

const char* CDtpClient::GetStringResult() const {
    return ResultMessage(GetResult());
}

void CDtpClient::SetTimeout(WORD milliseconds) {
    m_timeout = milliseconds > kMaxTimeoutMs ? kMaxTimeoutMs : milliseconds;
}

bool CDtpClient::SendControl(BYTE type) {
    m_header->flags = 0;
    m_header->type = type;
    return Command(*m_header, DTP_BASE_HEADER);
}

bool CDtpClient::Command(DtpCommonHeader& packet, const DWORD& length) {
    const DWORD logicalLength = length;
    const unsigned tries = Repeatable(packet.type) ? kMaxCommandTries : 1;
    if (packet.type != DTP_Connect && !CatchUp()) {
        return false;
    }
    bool timedOut = false;
    for (unsigned tried = 1;; ++tried) {
        if (SendAndWait(packet, logicalLength)) {
            return true;
        }
        const DWORD failure = GetResult();
        // A connect that met only the rest of an earlier session's packet may
        // have lost its answer inside it, past its wait.
        const bool lost = failure == RESULT_LINK_RESET || (failure == DTP_RESULT_CommandTimeOut &&
                                                           packet.type == DTP_Connect && !timedOut);
        timedOut = timedOut || failure == DTP_RESULT_CommandTimeOut;
        if (!lost || tried >= tries) {
            return false;
        }
        SettleLink();
    }
}

void CDtpClient::SettleLink() {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleLimitMs);
    do {
        m_answerEvent.Reset();
    } while (m_answerEvent.Wait(kSettleMs) && std::chrono::steady_clock::now() < deadline);
}

// The device answers its requests in order, so once it has answered a connect
// sent after an unanswered request, that request's late answer has come and gone
// (taken by no one) or will never come. A device that does not answer the
// connect either fails the request rather than give it an older answer.
bool CDtpClient::CatchUp() {
    {
        std::lock_guard lock(m_lock);
        if (!m_outOfStep) {
            return true;
        }
    }
    // The connect's answer brings no data: the result buffer of the request
    // waiting behind it is set aside meanwhile.
    void* const buffer = m_resultBuffer;
    const DWORD capacity = m_resultCapacity;
    const int required = m_requiredData;
    SetResultBuffer(nullptr, 0);
    DtpCommonHeader connect{};
    connect.type = DTP_Connect;
    const bool inStep = SendAndWait(connect, DTP_BASE_HEADER);
    SetResultBuffer(buffer, capacity, required);
    return inStep;
}

bool CDtpClient::SendAndWait(DtpCommonHeader& packet, DWORD length) {
    m_answerEvent.Reset();
    {
        std::lock_guard lock(m_lock);
        m_pendingType = packet.type;
        m_answered = false;
        if (!m_comm.Send(packet, length)) {
            m_pendingType = kNoPending;
            m_result = RESULT_SEND_FAILED;
            return false;
        }
    }
    const bool woken = m_answerEvent.Wait(m_timeout);
    std::lock_guard lock(m_lock);
    if (!m_answered) {
        // Woken without an answer: a link reset or the device's error packet.
        m_result = woken ? RESULT_LINK_RESET : DTP_RESULT_CommandTimeOut;
        m_pendingType = kNoPending;
        m_outOfStep = m_outOfStep || !woken;
        return false;
    }
    if (packet.type == DTP_Connect) {
        m_outOfStep = false;
    }
    if (m_result != 0) {
        m_pendingType = kNoPending;
    }
    return m_result == 0;
}

int CDtpClient::EncodeArgument(const char* text, DWORD offset, std::size_t capacity) {
    const int size = EncodeWireString(text, m_buffer.get() + offset, capacity, WireCodePage());
    if (size == 0) {
        std::lock_guard lock(m_lock);
        m_result = RESULT_STRING_REFUSED;
    }
    return size;
}

bool CDtpClient::CommandString(BYTE type, const char* text) {
    const int size = EncodeArgument(text, 12);
    if (size == 0) {
        return false;
    }
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = type;
    return Command(*m_header, 12 + size + 1);
}

bool CDtpClient::CommandString2(BYTE type, const char* first, const char* second) {
    const int firstSize = EncodeArgument(first, 12);
    if (firstSize == 0) {
        return false;
    }
    const int secondSize = EncodeArgument(second, 12 + firstSize);
    if (secondSize == 0) {
        return false;
    }
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = type;
    return Command(*m_header, 12 + firstSize + secondSize + 2);
}

void CDtpClient::SetResultBuffer(void* buffer, DWORD capacity, int required) {
    std::lock_guard lock(m_lock);
    m_resultBuffer = buffer;
    m_resultCapacity = capacity;
    m_requiredData = required;
}

bool CDtpClient::CommandResult(BYTE type, void* result, WORD capacity, WORD required) {
    SetResultBuffer(result, capacity, required);
    m_header->flags = DTP_FLAG_DATA;
    m_header->type = type;
    m_header->param = 0;
    const bool ok = Command(*m_header, DTP_HEADER_SIZE);
    SetResultBuffer(nullptr, 0);
    return ok;
}

bool CDtpClient::CommandStringResult(BYTE type, const char* text, void* result, WORD capacity,
                                     WORD required) {
    SetResultBuffer(result, capacity, required);
    const bool ok = CommandString(type, text);
    SetResultBuffer(nullptr, 0);
    return ok;
}

DWORD CDtpClient::AnswerValue() const {
    std::lock_guard lock(m_lock);
    return m_answerValue;
}

int CDtpClient::DoControl(const DtpCommonHeader* packet) {
    const CallbackScope scope(*this);
    return scope.Entered() ? HandlePacket(packet) : 0;
}

int CDtpClient::HandlePacket(const DtpCommonHeader* packet) {
    if (packet->length < DTP_BASE_HEADER) {
        return 0;
    }
    const bool hasData = (packet->flags & DTP_FLAG_DATA) != 0;
    bool isAnswer = false;
    // Whether a caller waits for this answer: only then are its entries its own.
    bool awaited = false;
    {
        std::lock_guard lock(m_lock);
        isAnswer = packet->type == m_pendingType;
        awaited = isAnswer && !m_answered;
        if (packet->type == DTP_Connect && m_pingAwaited) {
            m_pingAwaited = false;
            m_pingAnswered = (packet->flags & DTP_FLAG_DATA) != 0 ||
                             (packet->length >= DTP_HEADER_SIZE && packet->param == 0);
        }
        if (isAnswer) {
            TakeAnswer(packet);
            if (hasData && packet->type == DTP_Download) {
                DoDownloadFile(packet);
            }
            if (hasData && packet->type == DTP_FindFirstFile) {
                KeepFindListing(packet);
            }
        }
    }
    if (isAnswer) {
        m_answerEvent.Set();
    }
    // A chunk wakes the download loop only when it ends the file or cannot be
    // written; anything else would make it ask again before the link has settled.
    if (hasData && packet->type == DTP_DownloadChunk && ReceiveChunk(packet)) {
        m_transferEvent.Set();
    }
    // A listing that no caller waits for (a late answer to a request that timed
    // out, or one sent twice) is dropped: it would be taken for another folder's.
    if ((packet->type == DTP_EnumFiles || packet->type == DTP_EnumAllFiles) && awaited) {
        const auto deliver = [this](int index, WIN32_FIND_DATAA& entry, const std::string& name) {
            OnRemoteEnumEntry(index, entry, name);
        };
        OnRemoteEnumDone(hasData ? ReadListing(packet, deliver) : 0);
    }
    if (packet->type == DTP_LinkError) {
        DoError();
    }
    if (packet->type == DTP_UploadChunk && TakeAcknowledgement(packet)) {
        m_transferEvent.Set();
    }
    return 0;
}

void CDtpClient::TakeAnswer(const DtpCommonHeader* packet) {
    const DWORD length = packet->length;
    const bool complete = length >= DTP_HEADER_SIZE;
    const DWORD available = length - DTP_BASE_HEADER;
    if ((packet->flags & DTP_FLAG_DATA) != 0 &&
        available < static_cast<DWORD>(std::max(m_requiredData, 0))) {
        m_result = RESULT_NO_DATA;
    } else if ((packet->flags & DTP_FLAG_DATA) != 0) {
        if (m_resultBuffer != nullptr) {
            if (m_resultCapacity > available) {
                m_resultCapacity = available;
            }
            std::memcpy(m_resultBuffer, reinterpret_cast<const BYTE*>(packet) + DTP_BASE_HEADER,
                        m_resultCapacity);
        }
        m_result = 0;
    } else if (!complete) {
        // An answer too short to hold its result code is no success.
        m_result = DTP_RESULT_ErrorFormat;
    } else if (packet->param != 0) {
        m_result = packet->param | DTP_DEVICE_CODE;
    } else {
        m_result = m_requiredData != kNoDataRequired ? RESULT_NO_DATA : 0;
    }
    m_answerValue = complete ? packet->value : 0;
    m_answered = true;
}

void CDtpClient::DoError() {
    const CallbackScope scope(*this);
    {
        // Set before the chunks after the reset arrive, so that the last one's
        // report waits for the verification.
        std::lock_guard lock(m_lock);
        m_holdLastReport = m_holdLastReport || m_chunksFlow;
    }
    m_answerEvent.Set();
    m_transferEvent.Set();
}

void CDtpClient::OnError(DWORD) {}

void CDtpClient::OnRemoteEnumFile(int, WIN32_FIND_DATAA&) {}

void CDtpClient::OnRemoteEnumEntry(int index, WIN32_FIND_DATAA& entry, const std::string& name) {
    if (name.size() < sizeof(entry.cFileName)) {
        OnRemoteEnumFile(index, entry);
    }
}

void CDtpClient::OnRemoteEnumDone(int) {}

} // namespace dtp
