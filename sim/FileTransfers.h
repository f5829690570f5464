// sim::FileTransfers: the device's side of uploads and downloads: the open file of
// each, the chunks taken and sent, and the read-ahead that builds the next
// download chunk while the link would otherwise wait for the PC to ask for it.
#pragma once

#include "sim/DeviceFolder.h"
#include "sim/ServiceRequest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class FileTransfers {
public:
    // A non-zero `refuseChunks` is the code every upload chunk is refused with.
    FileTransfers(const DeviceFolder& folder, DWORD refuseChunks);
    ~FileTransfers();
    FileTransfers(const FileTransfers&) = delete;
    FileTransfers& operator=(const FileTransfers&) = delete;

    void BeginUpload(ServiceRequest& request);
    void UploadChunk(ServiceRequest& request);
    void BeginDownload(ServiceRequest& request);
    void DownloadChunk(ServiceRequest& request);
    // Ends both transfers; with `deletePartial` the file of an unfinished upload
    // is deleted.
    void Cancel(bool deletePartial);

    // Builds the download chunk that follows the last one sent; does nothing when
    // there is none.
    void ReadAhead();
    // Forgets the chunk built ahead: any request but a chunk request may change
    // what the next chunk should hold.
    void DropReadAhead();

private:
    struct Transfer {
        int fd = -1;
        std::string path;
        DWORD size = 0;
        DWORD held = 0;
    };

    static void EndTransfer(Transfer& transfer);
    // Appends the sealed packet of the download's chunk at `offset` to `packet`;
    // returns the chunk's byte count, 0 when the file gave nothing.
    DWORD BuildChunk(DWORD offset, std::vector<BYTE>& packet);
    // The bytes an upload to `path` may take: the free space, and the space of the
    // file it replaces.
    std::uint64_t RoomFor(const std::string& path) const;

    const DeviceFolder& m_folder;
    const DWORD m_refuseChunks;
    Transfer m_upload;
    Transfer m_download;
    std::vector<BYTE> m_ahead; // the sealed chunk at m_aheadOffset, when m_aheadReady
    DWORD m_aheadOffset = 0;
    bool m_aheadReady = false;
    DWORD m_nextChunk = 0; // where the chunk after the last one sent starts; 0: none
};

} // namespace sim
