// mount::OpenFile: one file the mount has open, and how its bytes are had.
//
// Read from (near) its start, a file is fetched whole into a private temporary
// file on a thread of its own; each read waits only until its bytes have
// arrived. Read first elsewhere (a player seeking, tail), it is read at the
// read's offset, a little more than asked for being kept for the reads that
// follow.
//
// Opened for writing, the file is staged in a private temporary file (the
// device's copy first, unless it is truncated or new) and the stage is sent to
// the device as a whole, with the copy engine's safe replace, when the file is
// flushed: the device never holds a half-written copy under the file's name.
//
// Whole files move in pieces through the remote file requests, the link held
// for one piece at a time: a listing asked for meanwhile waits for one piece,
// not for the whole file.
#pragma once

#include "mount/DeviceLink.h"
#include "mount/RemoteFile.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace mount {

class OpenFile {
public:
    // `size`: the device file's size as listed; `exists`: whether the device
    // holds the file now.
    OpenFile(DeviceLink& link, std::string devicePath, std::uint64_t size, bool exists);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    const std::string& DevicePath() const { return m_devicePath; }

    // Makes the file writable: an empty stage when `truncate` or when the device
    // holds no copy, else the device's copy fetched. 0 or a negative errno.
    int Stage(bool truncate);
    bool Staged() const { return m_stageFd >= 0; }
    // The stage's size; only for a staged file.
    std::uint64_t StagedSize() const;

    // Reads into `buffer`; the number of bytes read, or a negative errno.
    int Read(char* buffer, std::size_t size, off_t offset);
    // The bytes the device has free, beyond which a write is refused.
    void SetRoom(std::uint64_t room) { m_room = room; }
    // Writes into the stage; the number of bytes written, or a negative errno.
    int Write(const char* buffer, std::size_t size, off_t offset);
    int Truncate(std::uint64_t size);

    // Whether the device holds the file.
    bool OnDevice() const { return m_exists; }
    // Whether the stage holds what the device does not have yet.
    bool Dirty() const { return m_dirty; }
    // The failure of a write into the stage, 0 when none failed.
    int WriteError() const { return m_writeError; }
    // Keeps the stage as it is while it is sent: taken before the link.
    [[nodiscard]] std::unique_lock<std::mutex> HoldStage();
    // With the stage and the link held: sends the stage to the device under
    // `devicePath`, a file made anew, letting the link go between two pieces;
    // returns with the link held again. False when a piece failed, with the
    // client's failure left to look into.
    bool SendStage(std::unique_lock<TurnLock>& device, const std::string& devicePath);
    // The stage has reached the device under the file's name.
    void Sent();
    // The stage need not reach the device (the file was removed).
    void Discard() { m_dirty = false; }

    // Stops a download still running and closes what the file holds on the
    // device; the file is no longer used.
    void Close();

private:
    int StartDownload();
    void Download();
    // Copies the device's file (up to its listed size) into `fd`, taking the
    // link for one piece at a time; `arrived` hears the bytes done after each
    // piece and says whether to go on. 0 or a negative errno.
    int Fetch(int fd, const std::function<bool(std::uint64_t done)>& arrived);
    // One piece of Fetch, tried again while the device is there.
    int FetchPiece(RemoteFile& remote, char* buffer, std::size_t size, std::uint64_t offset);
    // One piece of SendStage, likewise; returns with the link held.
    int SendPiece(std::unique_lock<TurnLock>& device, RemoteFile& remote, const char* data,
                  std::size_t size, std::uint64_t offset);
    int ReadDownloaded(char* buffer, std::size_t size, off_t offset);
    int ReadAtOffset(char* buffer, std::size_t size, off_t offset);
    int FillReadAhead(off_t offset, std::size_t size);
    void CloseRemote(RemoteFile& remote);
    int MakeTemporary(std::string& path);

    DeviceLink& m_link;
    const std::string m_devicePath;
    const std::uint64_t m_size;
    std::atomic<bool> m_exists;
    std::mutex m_lock;

    // The stage of a file opened for writing.
    std::string m_stagePath;
    int m_stageFd = -1;
    std::atomic<bool> m_dirty{false};
    std::uint64_t m_room = ~std::uint64_t{0};
    // The failure of a write, which every later write and the flush repeat.
    std::atomic<int> m_writeError{0};

    // The download of a file read from its start.
    std::string m_downloadPath;
    int m_downloadFd = -1;
    std::thread m_downloader;
    std::mutex m_progressLock;
    std::condition_variable m_arrived;
    std::uint64_t m_downloaded = 0;
    bool m_downloadEnded = false;
    int m_downloadError = 0;
    // The file is closed: a download still running stops after its piece.
    std::atomic<bool> m_abandoned{false};

    // The file read at offsets.
    RemoteFile m_offsetReads;
    bool m_readAtOffsets = false;
    off_t m_aheadOffset = 0;
    std::vector<char> m_ahead;
};

} // namespace mount
