// dtp::CDtpObject: the base of every packet endpoint. It owns the packet buffer in
// which requests and chunks are built and provides the chunk-level file operations
// from which whole-file transfers are made.
#pragma once

#include "DtpComm.h"
#include "DtpPacket.h"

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
    // Sends the chunk of the file at `path` that starts at `offset`.
    bool DoSendData(BYTE type);
    // Writes a received chunk into the file at `path`.
    bool DoReceiveData(const DtpCommonHeader* packet);
    // Asks for the chunk at `offset`: the low byte becomes flags, the high byte type.
    bool DoAckReceive(WORD flagsAndType);

    // `offset` is written by the receiver thread and read by the transfer loop;
    // these keep each access a single atomic 32-bit load or store.
    DWORD TransferOffset() const;
    void SetTransferOffset(DWORD offset);

    DWORD m_result = 0;
    std::unique_ptr<BYTE[]> m_buffer;
    CDtpComm& m_comm;
    DtpTransFile m_transFile{};
    DtpCommonHeader* const m_header;
};

} // namespace dtp
