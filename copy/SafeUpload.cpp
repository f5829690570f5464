// The safe upload of one file.
#include "copy/SafeUpload.h"

#include "client/DtpClient.h"
#include "copy/DevicePath.h"
#include "copy/Verification.h"

#include <optional>

namespace copy {
namespace {

std::string Mib(std::uint64_t bytes) {
    if (bytes < 1024 * 1024) {
        return std::to_string(bytes) + " bytes";
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

} // namespace

bool SafeUpload::Run(const CopyItem& item, const CopyOptions& options, std::string& problem,
                     DWORD& code) {
    if (item.targetStamp.exists) {
        return Replace(item, options, problem, code);
    }
    return SendNew(item, options.verify, problem, code);
}

bool SafeUpload::SendNew(const CopyItem& item, bool verify, std::string& problem, DWORD& code) {
    if (item.sourceStamp.size > dtp::DTP_CHUNK_SIZE) {
        return SendNewUnderTemporaryName(item, verify, problem, code);
    }
    // The device writes a file of one chunk in one go: cut off, it is left empty
    // or whole, never as a part that could pass for the file. That saves the move
    // a temporary name would cost, a third of such a file's round trips.
    if (Send(item.source, item.target, verify, problem, code)) {
        return true;
    }
    m_client.RemoteDeleteFile(item.target.c_str());
    SayWhenFull(item, problem);
    return false;
}

bool SafeUpload::SendNewUnderTemporaryName(const CopyItem& item, bool verify, std::string& problem,
                                           DWORD& code) {
    // A larger file arrives in parts: until it is whole it carries a temporary
    // name, so a killed or unplugged copy never leaves a part under the real one.
    const std::string temporary =
        JoinDevicePath(DeviceFolderOf(item.target), UploadJournal::NewTemporaryName());
    m_journal.Add(temporary);
    if (!Send(item.source, temporary, verify, problem, code)) {
        Discard(temporary);
        SayWhenFull(item, problem);
        return false;
    }
    if (!m_client.RemoteMoveFile(temporary.c_str(), item.target.c_str())) {
        TakeFailure(problem, code);
        // Most likely a file of that name appeared meanwhile: it is not ours to
        // replace unasked.
        problem = "the new copy could not be given its name: " + problem;
        Discard(temporary);
        return false;
    }
    m_journal.Remove(temporary);
    return true;
}

void SafeUpload::SayWhenFull(const CopyItem& item, std::string& problem) {
    std::uint64_t freeBytes = 0;
    const std::string folder = DeviceFolderOf(item.target) + "\\";
    if (m_client.RemoteGetDiskFreeSpace(folder.c_str(), freeBytes) &&
        freeBytes < item.sourceStamp.size) {
        problem = "the device has no room for it (" + Mib(freeBytes) + " free, " +
                  Mib(item.sourceStamp.size) + " needed): " + problem;
    }
}

bool SafeUpload::Replace(const CopyItem& item, const CopyOptions& options, std::string& problem,
                         DWORD& code) {
    bool inPlace = false;
    if (!RoomForBoth(item, options, problem, code, inPlace)) {
        return false;
    }
    if (inPlace) {
        return Send(item.source, item.target, options.verify, problem, code);
    }
    const std::string temporary =
        JoinDevicePath(DeviceFolderOf(item.target), UploadJournal::NewTemporaryName());
    m_journal.Add(temporary);
    if (!Send(item.source, temporary, options.verify, problem, code)) {
        Discard(temporary);
        return false;
    }
    return PutInPlace(temporary, item.target, problem, code);
}

bool SafeUpload::RoomForBoth(const CopyItem& item, const CopyOptions& options, std::string& problem,
                             DWORD& code, bool& inPlace) {
    std::uint64_t freeBytes = 0;
    const std::string folder = DeviceFolderOf(item.target) + "\\";
    // A device that cannot tell its free space is tried; its refusal says the rest.
    if (!m_client.RemoteGetDiskFreeSpace(folder.c_str(), freeBytes) ||
        freeBytes >= item.sourceStamp.size) {
        return true;
    }
    inPlace = m_observer.AllowInPlaceOverwrite(item, freeBytes, options.overwriteInPlaceWhenFull);
    if (!inPlace) {
        code = dtp::DTP_RESULT_FileSizeExceedLimit | 0x8000;
        problem = "the device has no room for the new copy beside the old file (" + Mib(freeBytes) +
                  " free, " + Mib(item.sourceStamp.size) + " needed); the old file is kept";
        return false;
    }
    return true;
}

bool SafeUpload::Send(const std::string& local, const std::string& remote, bool verify,
                      std::string& problem, DWORD& code) {
    // The PC file is hashed while the link carries it.
    std::optional<LocalDigest> digest;
    if (verify) {
        digest.emplace(local);
    }
    const bool sent = m_sender
                          ? m_sender(local, remote)
                          : m_client.Upload(local.c_str(), remote.c_str(), dtp::TRANSMIT_REPLACE);
    if (!sent) {
        TakeFailure(problem, code);
        return false;
    }
    return !verify ||
           SameOnBothSides(m_client, local, remote, dtp::CDtpClient::WrittenCopy::OnDevice, *digest,
                           problem, code);
}

bool SafeUpload::PutInPlace(const std::string& temporary, const std::string& target,
                            std::string& problem, DWORD& code) {
    // Written down before the old file goes: a copy that ends between the delete
    // and the move leaves the temporary as the only copy, which the next
    // connection then moves to its name instead of removing.
    m_journal.MarkWhole(temporary, target);
    if (!m_client.RemoteDeleteFile(target.c_str())) {
        TakeFailure(problem, code);
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // A target gone meanwhile leaves its name free for the move.
        if (m_client.RemoteGetFileAttributesEx(target.c_str(), data)) {
            problem = "cannot remove the old file to put the new one in its place: " + problem;
            Discard(temporary);
            return false;
        }
    }
    if (!m_client.RemoteMoveFile(temporary.c_str(), target.c_str())) {
        TakeFailure(problem, code);
        // The new copy is now the only one: it stays where it is, under its
        // temporary name, and is no longer the journal's to remove.
        m_journal.Remove(temporary);
        problem = "the new copy could not be moved to its name and is kept as " + temporary + ": " +
                  problem;
        return false;
    }
    m_journal.Remove(temporary);
    return true;
}

void SafeUpload::Discard(const std::string& temporary) {
    if (m_client.RemoteDeleteFile(temporary.c_str())) {
        m_journal.Remove(temporary);
    }
    // Else the device is gone or busy: the journal keeps the name for the next
    // connection.
}

void SafeUpload::TakeFailure(std::string& problem, DWORD& code) const {
    code = m_client.GetResult();
    problem = m_client.GetStringResult();
}

} // namespace copy
