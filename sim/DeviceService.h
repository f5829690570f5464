// sim::DeviceService: the device's Dtp service. It answers every request of the
// command set over a DeviceFolder and runs the device's side of uploads and
// downloads; its answers, sealed, fill an outbox of bytes.
#pragma once

#include "DeviceFolder.h"
#include "DtpClient.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class DeviceService {
public:
    DeviceService(const DeviceFolder& folder, DWORD refuseChunks);
    ~DeviceService();
    DeviceService(const DeviceService&) = delete;
    DeviceService& operator=(const DeviceService&) = delete;

    // Handles one valid packet from the PC; its answers replace what `outbox` held.
    void Handle(const dtp::DtpCommonHeader& packet, std::vector<BYTE>& outbox);
    // Builds the download chunk that follows the last one sent, while the link
    // would otherwise wait for the PC to ask for it; does nothing when there is none.
    void ReadAhead();

private:
    struct Request;
    using Handler = void (DeviceService::*)(const Request&);
    struct Transfer {
        int fd = -1;
        std::string path;
        DWORD size = 0;
        DWORD held = 0;
    };

    static const std::map<BYTE, Handler>& Handlers();

    void Answer(const Request& request, DWORD code, DWORD value = 0);
    void AnswerData(BYTE type, const void* data, DWORD size, DWORD param = 0, DWORD value = 0);
    void AnswerPayload(BYTE type, const std::vector<BYTE>& payload);
    // The local path of the request's string at `offset`, or nothing (answered
    // with `failure`, or with "Transmit Path Not Exists" when it is refused).
    std::optional<std::string> PathArgument(const Request& request, DWORD offset, DWORD failure,
                                            std::size_t* size = nullptr);
    std::optional<std::string> WritablePath(const Request& request, DWORD offset, DWORD failure,
                                            std::size_t* size = nullptr);
    // The source and the (writable) target of a two-string request, or nothing
    // (answered); the source must be writable too when `sourceWritable`.
    std::optional<std::pair<std::string, std::string>>
    SourceAndTarget(const Request& request, DWORD failure, bool sourceWritable);

    void Connect(const Request& request);
    void EndSession();
    void GetLastError(const Request& request);
    void Cancel(const Request& request);
    void BeginUpload(const Request& request);
    void UploadChunk(const Request& request);
    void BeginDownload(const Request& request);
    void DownloadChunk(const Request& request);
    void DeleteTree(const Request& request);
    void EnumFiles(const Request& request);
    void FindFirstFile(const Request& request);
    void CommonCall(const Request& request);
    void GetDiskFreeSpace(const Request& request);
    void CreateDirectory(const Request& request);
    void CopyFile(const Request& request);
    void MoveFile(const Request& request);
    void DeleteFile(const Request& request);
    void RemoveDirectory(const Request& request);
    void CreateFile(const Request& request);
    void ReadFile(const Request& request);
    void WriteFile(const Request& request);
    void CloseHandle(const Request& request);
    void SetFilePointer(const Request& request);
    void GetFileAttributesEx(const Request& request);

    // The listing of a search path: a count word and the entries that fit.
    bool ListEntries(const Request& request, bool hidden, std::vector<BYTE>& payload);
    void EndTransfer(Transfer& transfer);
    // Appends the sealed packet of the download's chunk at `offset` to `packet`;
    // returns the chunk's byte count, 0 when the file gave nothing.
    DWORD BuildChunk(DWORD offset, std::vector<BYTE>& packet);
    void DropReadAhead();
    int HandleFd(DWORD handle) const;
    // The bytes an upload to `path` may take: the free space, and the space of the
    // file it replaces.
    std::uint64_t RoomFor(const std::string& path) const;

    const DeviceFolder& m_folder;
    const DWORD m_refuseChunks;
    std::vector<BYTE>* m_outbox = nullptr;
    DWORD m_lastError = 0;
    Transfer m_upload;
    Transfer m_download;
    std::vector<BYTE> m_ahead; // the sealed chunk at m_aheadOffset, when m_aheadReady
    DWORD m_aheadOffset = 0;
    bool m_aheadReady = false;
    DWORD m_nextChunk = 0; // where the chunk after the last one sent starts; 0: none
    std::map<DWORD, int> m_handles;
    DWORD m_nextHandle = 1;
};

} // namespace sim
