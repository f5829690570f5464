// Chief header of the device client (dtpclient): dtp::CDtpClient, the PC's side of
// the Dtp protocol, with discovery, the wire code page and the rule for device names
// in local paths. The code tables and the wire strings come with the link core.
#pragma once

#include "client/DeviceDiscovery.h"
#include "client/DeviceTrouble.h"
#include "client/LocalName.h"
#include "client/Sha256.h"
#include "client/TerminalText.h"
#include "client/WireCodePage.h"
#include "link/DtpCore.h"
#include "platform/ManualResetEvent.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dtp {

// The handle value that means failure; device handles travel as 32-bit words.
inline void* const INVALID_HANDLE_VALUE = reinterpret_cast<void*>(~std::uintptr_t{0});

// How a transfer treats an existing target (the program always passes 1).
enum TransmitFileFlag : BYTE {
    TRANSMIT_KEEP_EXISTING = 0,
    TRANSMIT_REPLACE = 1,
};

// Codes the client sets for a command that got no answer of its own.
inline constexpr DWORD RESULT_SEND_FAILED = DTP_RESULT_NoConnection;
inline constexpr DWORD RESULT_LINK_RESET = DTP_RESULT_TransmitDisconnect;
inline constexpr DWORD RESULT_STRING_REFUSED = DTP_RESULT_ErrorFormat;
// The code of a local file that cannot be opened or created for a transfer.
inline constexpr DWORD RESULT_LOCAL_FILE_FAILED = DTP_RESULT_ServerAlreadyTransmitting;
// The code of a device answer that contradicts itself (a download answer without
// its size, a size and chunk count that disagree, a listing count that is no count).
inline constexpr DWORD RESULT_BAD_ANSWER = DTP_RESULT_ErrorFormat;
// The code of a transfer whose chunk failed too often in a row, and of one that
// made no progress for too long while the device was present.
inline constexpr DWORD RESULT_RETRIES_EXHAUSTED = DTP_RESULT_TransmitDisconnect;
inline constexpr DWORD RESULT_NO_PROGRESS = DTP_RESULT_CommandTimeOut;
// The code of an answer that says success but lacks the data its request must
// bring (a listing, a file's attributes, the free space, the bytes read).
inline constexpr DWORD RESULT_NO_DATA = DTP_RESULT_AnswerWithoutData;
// The codes of a verification that failed, by the side whose copy differs (the
// one just written), and of one that could not finish.
inline constexpr DWORD RESULT_DEVICE_COPY_DIFFERS = DTP_RESULT_DeviceCopyDiffers;
inline constexpr DWORD RESULT_LOCAL_COPY_DIFFERS = DTP_RESULT_LocalCopyDiffers;
inline constexpr DWORD RESULT_LOCAL_COPY_UNREADABLE = DTP_RESULT_LocalCopyUnreadable;
inline constexpr DWORD RESULT_VERIFY_TIMED_OUT = DTP_RESULT_VerifyTimedOut;
// The code of a download whose chunk cannot be written to the local file (a full
// disk, an I/O error).
inline constexpr DWORD RESULT_LOCAL_WRITE_FAILED = DTP_RESULT_WriteFileFailure;

class CDtpClient : public CDtpObject {
public:
    static constexpr WORD kDefaultTimeoutMs = 1000;
    static constexpr WORD kMaxTimeoutMs = 60000;
    static constexpr WORD kUploadRequestTimeoutMs = 3000;
    static constexpr WORD kWriteFileTimeoutMs = 2000;
    static constexpr unsigned kChunkWaitMs = 5000;
    static constexpr unsigned kCancelDelayMs = 1000;
    // A real link's rare errors cost a try or two; a chunk that fails this often in
    // a row, or a transfer without progress for this long, is given up.
    static constexpr unsigned kMaxChunkTries = 10;
    static constexpr unsigned kNoProgressLimitMs = 30000;
    // After a failed try the link must stay quiet this long before the chunk is
    // sent or asked for again, so a burst of resets costs one try, not many.
    static constexpr unsigned kSettleMs = 300;
    // A request that may safely be sent again (one that only asks, or a connect)
    // is tried this often when a link reset takes its answer; the first contact
    // may meet the rest of a packet that the device began for an earlier session.
    static constexpr unsigned kMaxCommandTries = 3;
    static constexpr unsigned kSettleLimitMs = 3000;
    // A read-back for verification ends after this long plus the time its bytes
    // take at the lowest rate a working link has, whatever the device does.
    static constexpr unsigned kVerifyBaseMs = 30000;
    static constexpr std::uint64_t kVerifyMinBytesPerSecond = 256 * 1024;
    static constexpr std::uint64_t kAnySize = ~std::uint64_t{0};
    // A string argument must encode to fewer bytes than this.
    static constexpr std::size_t kMaxWireString = 256;

    CDtpClient();
    ~CDtpClient() override;

    // Link.
    bool Open(const char* path);
    bool Close();
    bool Connect();
    bool Disconnect();
    bool Connected() const { return m_connected; }
    // A ping that does not wait: sends a connect and returns at once, false when
    // it cannot be sent. PingAnswered tells later whether the device answered it
    // with success; a caller that polls reads it before the next ping instead of
    // sleeping until the answer comes.
    bool SendPing();
    bool PingAnswered() const;
    DWORD RemoteGetLastError();

    // Results and settings.
    DWORD GetResult() const;
    static const char* GetStringResult(DWORD code);
    const char* GetStringResult() const;
    void SetTimeout(WORD milliseconds);
    void SetBlocking(bool blocking) { m_blocking = blocking; }

    // Remote file API: false, INVALID_HANDLE_VALUE, 0, 0xFFFFFFFF or -1 on failure,
    // with the reason in GetResult().
    bool RemoteCreateDirectory(const char* path);
    bool RemoteDeleteDirectory(const char* path);
    bool RemoteDeleteFile(const char* path);
    bool RemoteDeleteTree(const char* path);
    bool RemoteMoveFile(const char* from, const char* to);
    bool RemoteCopyFile(const char* from, const char* to, bool failIfExists);
    bool RemoteGetDiskFreeSpace(const char* path, std::uint64_t& freeBytes);
    bool RemoteGetFileAttributesEx(const char* path, WIN32_FILE_ATTRIBUTE_DATA& data);
    // Returns the number of entries of the answer; the entries follow through
    // OnRemoteEnumFile on the receiver thread, possibly after this returns.
    int RemoteEnumFiles(const char* path, bool all);
    // Reads the entries of an enumeration answer as the client delivers them:
    // each whole one to `take` with its index and whole name (the record's name
    // empty where it does not fit). Answers the number of entries it held.
    using ListingSink =
        std::function<void(int index, WIN32_FIND_DATAA& entry, const std::string& name)>;
    static int ReadListing(const DtpCommonHeader* packet, const ListingSink& take);
    void* RemoteFindFirstFile(const char* path, WIN32_FIND_DATAA& entry);
    // Asks for the entries matching `path` and hands each to `take` as
    // ReadListing does, also those whose name the record cannot hold (which
    // RemoteFindNextFile passes over). False when the device refused the search.
    bool RemoteFindAll(const char* path, const ListingSink& take);
    bool RemoteFindNextFile(void* find, WIN32_FIND_DATAA& entry);
    bool RemoteFindClose(void* find);
    void* RemoteCreateFile(const char* path, DWORD access, DWORD share, DWORD creation,
                           DWORD flags);
    DWORD RemoteReadFile(void* handle, void* buffer, DWORD count);
    // As RemoteReadFile, but the count is taken whole up to a chunk
    // (DTP_CHUNK_SIZE): a file read through in pieces needs a quarter of the
    // round trips.
    DWORD RemoteReadFileChunk(void* handle, void* buffer, DWORD count);
    DWORD RemoteWriteFile(void* handle, const void* data, DWORD count);
    bool RemoteCloseHandle(void* handle);
    DWORD RemoteSetFilePointer(void* handle, long distance, DWORD method);
    bool RemoteCommonCall(const char* name, void* out, int outSize, const void* in, int inSize);
    // The SHA-256 of a device file, read back through the chunked download with
    // its tries and within a deadline for its size; false with the reason in
    // GetResult(). A device file whose size is not `expectedSize` (unless that is
    // kAnySize) is not read: the result is RESULT_DEVICE_COPY_DIFFERS.
    bool RemoteFileDigest(const char* path, CSha256::Digest& digest,
                          std::uint64_t expectedSize = kAnySize);
    // Which copy a verification checks: the one just written.
    enum class WrittenCopy { OnDevice, OnPc };
    // Compares a local file with the device file end to end, sizes first, then
    // SHA-256; false with the reason in GetResult(): RESULT_DEVICE_COPY_DIFFERS
    // or RESULT_LOCAL_COPY_DIFFERS by `written`, RESULT_LOCAL_COPY_UNREADABLE,
    // RESULT_VERIFY_TIMED_OUT, or the read-back's failure.
    bool VerifyCopy(const char* local, const char* remote, WrittenCopy written);
    // Whether the last Upload or Download met a link reset or a chunk tried again
    // and was therefore verified end to end before it was reported complete.
    bool LastTransferVerifiedAfterReset() const { return m_verifiedAfterReset; }

    // Whole-file transfers; one at a time, and no other request while one runs.
    bool Upload(const char* local, const char* remote, TransmitFileFlag flag);
    bool Download(const char* remote, const char* local, TransmitFileFlag flag);
    // Stops the running transfer and tells the device; with `deletePartial` a
    // partial local file of a download is deleted. Call it from a thread other
    // than the one running the transfer, and not from a hook.
    void Cancel(bool deletePartial);

protected:
    // Stops the transfer loop and the calls from the receiver thread and waits for
    // those in progress. A subclass whose hooks use its own members calls it from
    // its destructor, before those members are gone.
    void Shutdown();

    // Every entry of an enumeration answer with its whole name, which in the
    // PC's character set may be longer than the record's name field holds (90
    // CJK characters are 270 bytes of UTF-8); there the record's name is empty.
    // By default it hands the entries whose name fits on to OnRemoteEnumFile;
    // a front end that shows long names overrides it instead, and may call it.
    virtual void OnRemoteEnumEntry(int index, WIN32_FIND_DATAA& entry, const std::string& name);

    bool Command(DtpCommonHeader& packet, const DWORD& length);
    bool CommandString(BYTE type, const char* text);
    bool CommandString2(BYTE type, const char* first, const char* second);
    // An answer to these must bring data: at least `required` bytes of it (by
    // default any), else the command fails with RESULT_NO_DATA.
    bool CommandResult(BYTE type, void* result, WORD capacity, WORD required = 1);
    bool CommandStringResult(BYTE type, const char* text, void* result, WORD capacity,
                             WORD required = 1);

private:
    // Called by the dispatcher on its receiver thread.
    int DoControl(const DtpCommonHeader* packet) override;
    void DoError() override;

    // Hooks. OnError runs on the transfer's thread; OnRemoteEnumFile on the
    // receiver thread, after the enumerating caller was released. The progress
    // hooks OnReceiveData and OnSendData run on the receiver thread after each
    // chunk was written or acknowledged (and the next one asked for or sent), while
    // the transfer state is locked: they must not wait for another thread of this
    // client.
    virtual void OnError(DWORD code);
    virtual void OnRemoteEnumFile(int index, WIN32_FIND_DATAA& entry);
    // After the last entry of an enumeration answer: the number of entries it held.
    virtual void OnRemoteEnumDone(int entries);

    struct FindListing;
    static constexpr WORD kNoPending = 0xFFFF;
    static constexpr int kNoDataRequired = -1;

    bool RequestUpload(const char* remote, TransmitFileFlag flag);
    // Asks the device for a file; true once its answer gave a size that fits its
    // chunk count.
    bool RequestDownload(const char* remote);
    // Marks the running transfer as one that must be verified before it counts.
    void NoteTrouble();
    // Keeps the local and device paths of a transfer and starts it untroubled.
    // Called with the lock held.
    void KeepTransferEnds(const char* local, const char* remote);
    // After a transfer's last chunk: verifies it when it met trouble and then
    // gives the held last progress report; 0, or the loop's failure.
    DWORD FinishTransfer(bool upload);
    bool ReadBackDigest(const char* path, std::uint64_t expectedSize, CSha256::Digest& digest);
    bool HashChunk(const DtpCommonHeader* packet);
    static DWORD DoUpload(void* client);
    static DWORD DoDownload(void* client);
    void DoDownloadFile(const DtpCommonHeader* packet);
    void DoError(DWORD code);

    // Encodes a string argument at `offset` of the packet buffer; 0 (with the
    // result code set) when it is refused.
    int EncodeArgument(const char* text, DWORD offset, std::size_t capacity = kMaxWireString - 1);
    void TakeAnswer(const DtpCommonHeader* packet);
    void KeepFindListing(const DtpCommonHeader* packet);
    void DeleteFindListing();
    // One read request for `capacity` bytes at most; the number copied.
    DWORD ReadRemote(void* handle, void* buffer, DWORD capacity);
    // Sends a find request and takes its listing; none when the device refused it.
    FindListing* RequestFindListing(const char* path);
    bool ReceiveChunk(const DtpCommonHeader* packet);
    bool TakeAcknowledgement(const DtpCommonHeader* packet);
    class CallbackScope;
    int HandlePacket(const DtpCommonHeader* packet);
    bool SendControl(BYTE type);
    DWORD AnswerValue() const;
    // `required`: the fewest bytes of data the answer must bring for success, or
    // kNoDataRequired when an answer without data will do.
    void SetResultBuffer(void* buffer, DWORD capacity, int required = kNoDataRequired);
    bool SendAndWait(DtpCommonHeader& packet, DWORD length);
    // After a request went unanswered: a connect, whose answer shows that nothing
    // the device owed before it is still on its way.
    bool CatchUp();
    // Waits until no link reset has come for a while (at most kSettleLimitMs).
    void SettleLink();
    bool StartTransfer(DWORD type, DWORD (*loop)(void*));
    bool TransferGoesOn() const;
    DtpTransFile TransferSnapshot() const;
    void JoinWorker();
    bool DeviceGone();
    bool SendChunkAndReadAhead();
    // One try of the loops: sends the chunk at the offset or asks for it.
    bool TryChunk(bool upload, DWORD offset);
    std::chrono::steady_clock::time_point ChunkDue() const;
    // The chunk loop shared by both directions; 0 when the file is complete.
    DWORD RunChunkLoop(bool upload);
    void EndLoop();
    bool SettleAfterFailedTry(DWORD offset, std::chrono::steady_clock::time_point deadline);
    bool UploadArrivedWhole(DWORD failure);

    DWORD m_resultCapacity = 0;
    WORD m_timeout = kDefaultTimeoutMs;
    platform::ManualResetEvent m_transferEvent;
    platform::ManualResetEvent m_answerEvent;
    // Serializes sending commands with recording their pending type, and guards
    // what the receiver thread shares with the caller and the transfer loop: the
    // answer, the result code and the transfer record.
    mutable std::mutex m_lock;
    std::thread m_worker;
    DWORD m_answerValue = 0;
    void* m_resultBuffer = nullptr;
    int m_requiredData = kNoDataRequired;
    FindListing* m_findListing = nullptr;
    char m_devicePath[MAX_PATH] = {};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_blocking{false};
    WORD m_pendingType = kNoPending;
    bool m_answered = false;
    // A ping sent by SendPing still awaits its answer; whether the last one was
    // answered with success. Apart from the request a caller waits for.
    bool m_pingAwaited = false;
    bool m_pingAnswered = false;
    // A request timed out and no connect has been answered since: its answer may
    // still come and would pass for the answer of the next request of its type.
    bool m_outOfStep = false;
    // Whether the pending download request got an answer with a size that fits
    // its chunk count.
    bool m_downloadAnswered = false;
    // The end of the upload chunk in flight: the one value its acknowledgement may
    // carry; and the device path of the upload, to confirm it when its last
    // acknowledgement is lost.
    DWORD m_chunkEnd = 0;
    unsigned m_lastChunkSends = 0;
    // When the chunk in flight was sent or asked for: by the loop at first and
    // after a failed try, then by the receiver thread as each chunk is
    // acknowledged or arrives valid.
    std::chrono::steady_clock::time_point m_askedAt;
    std::string m_uploadTarget;
    // The two ends of the running transfer, for its verification.
    std::string m_localPath;
    std::string m_remotePath;
    // The last progress report of a transfer that met trouble, given once it
    // was verified; whether it was held.
    DtpTransFile m_heldReport{};
    bool m_reportHeld = false;
    std::atomic<bool> m_verifiedAfterReset{false};
    // While a verification reads back: the hash that takes the chunks instead of
    // a file, and the time by which the chunk loop ends.
    CSha256* m_readBackSum = nullptr;
    std::chrono::steady_clock::time_point m_loopDeadline =
        std::chrono::steady_clock::time_point::max();
    // Whether the receiver thread takes chunks and acknowledgements and sends or
    // asks for the next chunk itself: while the chunk loop makes its tries.
    bool m_chunksFlow = false;
    // Set by Cancel to end the loop; the loop clears m_loopRunning as it ends.
    std::atomic<bool> m_stopTransfer{false};
    platform::ManualResetEvent m_loopIdle{true};
    // Calls from the receiver thread in progress; the destructor waits for them.
    std::mutex m_callbackLock;
    std::condition_variable m_callbacksDone;
    int m_callbacks = 0;
    bool m_closing = false;
};

} // namespace dtp
