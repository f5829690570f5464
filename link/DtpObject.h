// dtp::CDtpObject: the base of every packet endpoint. It owns the packet buffer in
// which requests and chunks are built and provides the chunk-level file operations
// from which whole-file transfers are made.
#pragma once

#include "link/DtpComm.h"
#include "link/DtpPacket.h"

#include <memory>

namespace dtp {

// The state of the file transfer in progress, handed to the progress hooks.
struct DtpTransFile {
    DWORD transferType; // 0 idle, 16 upload, 18 download
    DWORD fileSize;
    WORD chunkCount;
    WORD chunksDone;
    DWORD offset; // upload: bytes acknowledged; download: end of the last chunk written
    char path[256];
};

class CDtpObject {
public:
    CDtpObject();
    virtual ~CDtpObject();
    CDtpObject(const CDtpObject&) = delete;
    CDtpObject& operator=(const CDtpObject&) = delete;

    // Called by the dispatcher on its receiver thread with every packet for this
    // endpoint; the packet is valid only during the call.
    virtual int DoControl(const DtpCommonHeader* packet) = 0;
    // Called by the dispatcher on every link reset.
    virtual void DoError() {}
    virtual void OnRespond() {}

protected:
    // Hooks: after every received chunk has been written, after every sent chunk.
    virtual void OnReceiveData(const DtpTransFile& transfer);
    virtual void OnSendData(const DtpTransFile& transfer);

    // Prepares the upload of a local file: size and chunk count.
    bool DoInitFile(const char* path);
    // Sends the chunk of the file at `path` that starts at `offset`, the one read
    // ahead when it is that chunk.
    bool DoSendData(BYTE type);
    // Reads the chunk at `offset` into the spare packet buffer while the current
    // one is still on its way, so that sending it needs no file work.
    void DoReadAhead(DWORD offset);
    // Writes a received chunk into the file at `path`; false, with the result code
    // set, when it cannot be written.
    bool DoReceiveData(const DtpCommonHeader* packet);
    // Asks for the chunk at `offset` (or at the given one): the low byte becomes
    // flags, the high byte type.
    bool DoAckReceive(WORD flagsAndType);
    bool DoAckReceive(WORD flagsAndType, DWORD offset);
    // Closes the local file held open for a transfer; false when closing reported
    // an error (a write that failed on its way to the disk).
    bool CloseLocalFile();

    // `offset` is written by the receiver thread and read by the transfer loop;
    // these keep each access a single atomic 32-bit load or store.
    DWORD TransferOffset() const;
    void SetTransferOffset(DWORD offset);

    DWORD m_result = 0;
    std::unique_ptr<BYTE[]> m_buffer;
    CDtpComm& m_comm;
    DtpTransFile m_transFile{};
    DtpCommonHeader* m_header;
    // The local file of the running transfer, open for its whole length; -1 when
    // the chunk operations open `path` themselves.
    int m_localFile = -1;
    // While set, the report of the chunk that completes a download is left to
    // the endpoint, which may first check the file.
    bool m_holdLastReport = false;

private:
    DWORD ReadChunk(BYTE* packet, DWORD offset);
    bool WriteChunk(DWORD offset, const BYTE* data, DWORD count);

    // An upload's next chunk, read while the current one travels; it trades
    // places with the packet buffer when it is sent.
    std::unique_ptr<BYTE[]> m_spare;
    DWORD m_spareOffset = 0;
    bool m_spareReady = false;
};

} // namespace dtp
