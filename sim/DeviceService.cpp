// The device's Dtp service over a local folder.
#include "DeviceService.h"

#include "CodePage.h"
#include "FileTime.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sim {

using dtp::DtpCommonHeader;

struct DeviceService::Request {
    const BYTE* bytes;
    DWORD length;
    BYTE type;
    DWORD param;
    DWORD value;

    DWORD WordAt(DWORD offset) const {
        DWORD word = 0;
        if (offset + 4 <= length) {
            std::memcpy(&word, bytes + offset, 4);
        }
        return word;
    }
};

namespace {

constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kCreateNew = 1, kCreateAlways = 2, kOpenExisting = 3, kOpenAlways = 4,
                kTruncateExisting = 5;
constexpr std::size_t kEntryFixedPart = 36;
constexpr DWORD kMaxReadAnswer = dtp::DTP_MAX_PACKET - dtp::DTP_BASE_HEADER;
// Open handles one session may hold; a PC that never closes them cannot use up
// the device's descriptors.
constexpr std::size_t kMaxHandles = 64;

// The UTF-8 text of a wire string, or nothing when it is broken.
std::optional<std::string> DecodeText(const BYTE* wire, std::size_t available, std::size_t& size) {
    size = dtp::WireStringSize(wire, available);
    if (size == 0) {
        return std::nullopt;
    }
    if (!(wire[0] == 0xFF && wire[1] == 0xFE && size >= 4)) {
        return std::string(reinterpret_cast<const char*>(wire), size - 1);
    }
    std::u16string units((size - 4) / 2, u'\0');
    std::memcpy(units.data(), wire + 2, units.size() * 2);
    std::string text;
    if (!platform::CodePage("UTF-8").FromUtf16(units, text)) {
        return std::nullopt;
    }
    return text;
}

// The wire form of a UTF-8 name: plain when it is ASCII, marked otherwise.
bool EncodeName(const std::string& name, std::vector<BYTE>& out) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; })) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        return true;
    }
    std::u16string units;
    if (!platform::CodePage("UTF-8").ToUtf16(name, units)) {
        return false;
    }
    out.push_back(0xFF);
    out.push_back(0xFE);
    const BYTE* raw = reinterpret_cast<const BYTE*>(units.data());
    out.insert(out.end(), raw, raw + units.size() * 2);
    out.push_back(0);
    out.push_back(0);
    return true;
}

WIN32_FILE_ATTRIBUTE_DATA Attributes(const std::string& name, const struct stat& info) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    data.dwFileAttributes =
        S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if ((info.st_mode & S_IWUSR) == 0) {
        data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!name.empty() && name[0] == '.') {
        data.dwFileAttributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    data.ftCreationTime = platform::FileTimeFromUnix(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    data.ftLastAccessTime = platform::FileTimeFromUnix(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    data.ftLastWriteTime = platform::FileTimeFromUnix(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    const auto size = static_cast<unsigned long long>(S_ISDIR(info.st_mode) ? 0 : info.st_size);
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
    return data;
}

// The fnmatch pattern of a search name; "*.*" matches names without a dot too.
std::string SearchPattern(const std::string& name) {
    return name.empty() || name == "*.*" ? std::string(1, '*') : name;
}

int RemoveEntry(const char* path, const struct stat*, int, FTW*) {
    return remove(path);
}

bool CopyContents(const std::string& from, const std::string& to, bool failIfExists) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (in >= 0) {
            close(in);
        }
        return false;
    }
    const int out =
        open(to.c_str(),
             O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC), 0644);
    bool ok = out >= 0;
    std::vector<char> buffer(1 << 16);
    ssize_t n = 0;
    while (ok && (n = read(in, buffer.data(), buffer.size())) > 0) {
        ok = write(out, buffer.data(), static_cast<std::size_t>(n)) == n;
    }
    ok = ok && n == 0;
    close(in);
    if (out >= 0) {
        close(out);
    }
    return ok;
}

} // namespace

DeviceService::DeviceService(const DeviceFolder& folder, DWORD refuseChunks)
    : m_folder(folder), m_refuseChunks(refuseChunks) {}

DeviceService::~DeviceService() {
    EndTransfer(m_upload);
    EndTransfer(m_download);
    for (const auto& [handle, fd] : m_handles) {
        close(fd);
    }
}

const std::map<BYTE, DeviceService::Handler>& DeviceService::Handlers() {
    using S = DeviceService;
    static const std::map<BYTE, Handler> handlers = {
        {dtp::DTP_Connect, &S::Connect},
        {dtp::DTP_Disconnect, &S::Connect},
        {dtp::DTP_GetLastError, &S::GetLastError},
        {dtp::DTP_Cancel, &S::Cancel},
        {dtp::DTP_CancelDelete, &S::Cancel},
        {dtp::DTP_Upload, &S::BeginUpload},
        {dtp::DTP_UploadChunk, &S::UploadChunk},
        {dtp::DTP_Download, &S::BeginDownload},
        {dtp::DTP_DownloadChunk, &S::DownloadChunk},
        {dtp::DTP_DeleteTree, &S::DeleteTree},
        {dtp::DTP_EnumFiles, &S::EnumFiles},
        {dtp::DTP_EnumAllFiles, &S::EnumFiles},
        {dtp::DTP_FindFirstFile, &S::FindFirstFile},
        {dtp::DTP_CommonCall, &S::CommonCall},
        {dtp::DTP_GetDiskFreeSpace, &S::GetDiskFreeSpace},
        {dtp::DTP_CreateDirectory, &S::CreateDirectory},
        {dtp::DTP_CopyFileFailIfExists, &S::CopyFile},
        {dtp::DTP_CopyFileOverwrite, &S::CopyFile},
        {dtp::DTP_MoveFile, &S::MoveFile},
        {dtp::DTP_DeleteFile, &S::DeleteFile},
        {dtp::DTP_RemoveDirectory, &S::RemoveDirectory},
        {dtp::DTP_CreateFile, &S::CreateFile},
        {dtp::DTP_ReadFile, &S::ReadFile},
        {dtp::DTP_WriteFile, &S::WriteFile},
        {dtp::DTP_CloseHandle, &S::CloseHandle},
        {dtp::DTP_SetFilePointer, &S::SetFilePointer},
        {dtp::DTP_GetFileAttributesEx, &S::GetFileAttributesEx},
    };
    return handlers;
}

void DeviceService::Handle(const DtpCommonHeader& packet, std::vector<BYTE>& outbox) {
    const Request request{reinterpret_cast<const BYTE*>(&packet), packet.length, packet.type,
                          packet.length >= 16 ? packet.param : 0,
                          packet.length >= 20 ? packet.value : 0};
    outbox.clear();
    m_outbox = &outbox;
    if (packet.type != dtp::DTP_DownloadChunk) {
        DropReadAhead();
    }
    const auto handler = Handlers().find(packet.type);
    if (handler == Handlers().end()) {
        Answer(request, dtp::DTP_RESULT_UnknownCommand);
    } else {
        (this->*handler->second)(request);
    }
    m_outbox = nullptr;
}

void DeviceService::Answer(const Request& request, DWORD code, DWORD value) {
    if (code != 0) {
        m_lastError = code;
    }
    const std::size_t start = m_outbox->size();
    m_outbox->resize(start + dtp::DTP_HEADER_SIZE);
    auto* header = reinterpret_cast<DtpCommonHeader*>(m_outbox->data() + start);
    header->flags = dtp::DTP_FLAG_TO_CLIENT;
    header->type = request.type;
    header->param = code;
    header->value = value;
    dtp::SealPacket(*header, dtp::DTP_HEADER_SIZE);
}

void DeviceService::AnswerData(BYTE type, const void* data, DWORD size, DWORD param, DWORD value) {
    const std::size_t start = m_outbox->size();
    const DWORD length = dtp::DTP_HEADER_SIZE + size;
    m_outbox->resize(start + length + (length & 1));
    auto* header = reinterpret_cast<DtpCommonHeader*>(m_outbox->data() + start);
    header->flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;
    header->type = type;
    header->param = param;
    header->value = value;
    if (size > 0) {
        std::memcpy(m_outbox->data() + start + dtp::DTP_HEADER_SIZE, data, size);
    }
    dtp::SealPacket(*header, length);
}

// An answer whose result block starts at offset 12.
void DeviceService::AnswerPayload(BYTE type, const std::vector<BYTE>& payload) {
    const std::size_t start = m_outbox->size();
    const DWORD length = dtp::DTP_BASE_HEADER + static_cast<DWORD>(payload.size());
    m_outbox->resize(start + std::max<DWORD>(length + (length & 1), dtp::DTP_HEADER_SIZE));
    auto* header = reinterpret_cast<DtpCommonHeader*>(m_outbox->data() + start);
    header->flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;
    header->type = type;
    std::copy(payload.begin(), payload.end(),
              m_outbox->begin() + static_cast<long>(start + dtp::DTP_BASE_HEADER));
    dtp::SealPacket(*header, length);
    m_outbox->resize(start + header->length);
}

std::optional<std::string> DeviceService::PathArgument(const Request& request, DWORD offset,
                                                       DWORD failure, std::size_t* size) {
    std::size_t used = 0;
    std::optional<std::string> text =
        offset < request.length ? DecodeText(request.bytes + offset, request.length - offset, used)
                                : std::nullopt;
    if (!text) {
        Answer(request, dtp::DTP_RESULT_ErrorFormat);
        return std::nullopt;
    }
    if (size != nullptr) {
        *size = used;
    }
    std::optional<std::string> local = m_folder.Resolve(*text);
    if (!local) {
        Answer(request, failure == dtp::DTP_RESULT_Success ? dtp::DTP_RESULT_TransmitPathNotExists
                                                           : failure);
    }
    return local;
}

std::optional<std::string> DeviceService::WritablePath(const Request& request, DWORD offset,
                                                       DWORD failure, std::size_t* size) {
    std::optional<std::string> local = PathArgument(request, offset, failure, size);
    if (local && m_folder.IsReadOnly(*local)) {
        Answer(request, failure);
        return std::nullopt;
    }
    return local;
}

std::optional<std::pair<std::string, std::string>>
DeviceService::SourceAndTarget(const Request& request, DWORD failure, bool sourceWritable) {
    std::size_t used = 0;
    const std::optional<std::string> from = sourceWritable
                                                ? WritablePath(request, 12, failure, &used)
                                                : PathArgument(request, 12, failure, &used);
    if (!from) {
        return std::nullopt;
    }
    std::optional<std::string> to = WritablePath(request, 12 + static_cast<DWORD>(used), failure);
    if (!to) {
        return std::nullopt;
    }
    return std::pair{*from, std::move(*to)};
}

void DeviceService::Connect(const Request& request) {
    EndSession();
    Answer(request, dtp::DTP_RESULT_Success);
}

// A connect starts a session and a disconnect ends one: transfers and handles of
// the session before are released.
void DeviceService::EndSession() {
    DropReadAhead();
    EndTransfer(m_upload);
    EndTransfer(m_download);
    for (const auto& [handle, fd] : m_handles) {
        close(fd);
    }
    m_handles.clear();
}

void DeviceService::GetLastError(const Request& request) {
    const DWORD code = m_lastError;
    Answer(request, code);
}

void DeviceService::Cancel(const Request& request) {
    if (m_upload.fd >= 0 && request.type == dtp::DTP_CancelDelete) {
        unlink(m_upload.path.c_str());
    }
    EndTransfer(m_upload);
    EndTransfer(m_download);
}

void DeviceService::EndTransfer(Transfer& transfer) {
    if (transfer.fd >= 0) {
        close(transfer.fd);
    }
    transfer = Transfer{};
}

void DeviceService::BeginUpload(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_CreateFileFailure;
    const std::optional<std::string> path = WritablePath(request, 20, failure);
    if (!path) {
        return;
    }
    const bool replace = request.length > 18 && request.bytes[18] != 0;
    EndTransfer(m_upload);
    if (request.param > RoomFor(*path)) {
        Answer(request, dtp::DTP_RESULT_FileSizeExceedLimit);
        return;
    }
    const int fd =
        open(path->c_str(),
             O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
    if (fd < 0) {
        Answer(request, errno == ENOENT ? dtp::DTP_RESULT_TransmitPathNotExists : failure);
        return;
    }
    Answer(request, dtp::DTP_RESULT_Success);
    if (request.param == 0) {
        close(fd);
        return;
    }
    m_upload = Transfer{fd, *path, request.param, 0};
}

void DeviceService::UploadChunk(const Request& request) {
    if (m_upload.fd < 0) {
        Answer(request, dtp::DTP_RESULT_NoConnection);
        return;
    }
    if (m_refuseChunks != 0) {
        Answer(request, m_refuseChunks, m_upload.held);
        return;
    }
    const DWORD count = request.value;
    // A chunk may repeat one already held, never leave a gap before it.
    if (request.length < dtp::DTP_HEADER_SIZE || count > request.length - dtp::DTP_HEADER_SIZE ||
        request.param > m_upload.held || count > m_upload.size - request.param) {
        Answer(request, dtp::DTP_RESULT_ErrorFormat, m_upload.held);
        return;
    }
    if (pwrite(m_upload.fd, request.bytes + dtp::DTP_HEADER_SIZE, count, request.param) !=
        static_cast<ssize_t>(count)) {
        Answer(request, dtp::DTP_RESULT_WriteFileFailure, m_upload.held);
        return;
    }
    m_upload.held = std::max(m_upload.held, request.param + count);
    Answer(request, dtp::DTP_RESULT_Success, m_upload.held);
    if (m_upload.held >= m_upload.size) {
        EndTransfer(m_upload);
    }
}

void DeviceService::BeginDownload(const Request& request) {
    const std::optional<std::string> path = PathArgument(request, 12, 0);
    if (!path) {
        return;
    }
    EndTransfer(m_download);
    const int fd = open(path->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0xFFFFFFFE) {
        if (fd >= 0) {
            close(fd);
        }
        Answer(request, fd < 0 ? dtp::DTP_RESULT_TransmitPathNotExists
                               : dtp::DTP_RESULT_FileSizeExceedLimit);
        return;
    }
    const auto size = static_cast<DWORD>(info.st_size);
    const DWORD chunks = size / dtp::DTP_CHUNK_SIZE + (size % dtp::DTP_CHUNK_SIZE != 0 ? 1 : 0);
    AnswerData(request.type, nullptr, 0, size, chunks);
    if (size == 0) {
        close(fd);
        return;
    }
    m_download = Transfer{fd, *path, size, 0};
}

void DeviceService::DownloadChunk(const Request& request) {
    if (m_download.fd < 0) {
        return;
    }
    const DWORD offset = request.value;
    const bool ahead = m_aheadReady && m_aheadOffset == offset;
    DropReadAhead();
    if (offset >= m_download.size) {
        EndTransfer(m_download);
        return;
    }
    DWORD count = 0;
    if (ahead) {
        count = reinterpret_cast<const DtpCommonHeader*>(m_ahead.data())->value;
        m_outbox->swap(m_ahead);
    } else {
        count = BuildChunk(offset, *m_outbox);
    }
    if (count > 0 && count < m_download.size - offset) {
        m_nextChunk = offset + count;
    }
}

void DeviceService::ReadAhead() {
    if (m_aheadReady || m_nextChunk == 0 || m_download.fd < 0) {
        return;
    }
    m_ahead.clear();
    m_aheadReady = BuildChunk(m_nextChunk, m_ahead) > 0;
    m_aheadOffset = m_nextChunk;
    m_nextChunk = 0;
}

DWORD DeviceService::BuildChunk(DWORD offset, std::vector<BYTE>& packet) {
    const DWORD count = std::min(dtp::DTP_CHUNK_SIZE, m_download.size - offset);
    const std::size_t start = packet.size();
    const DWORD length = dtp::DTP_HEADER_SIZE + count;
    packet.resize(start + length + (length & 1));
    BYTE* bytes = packet.data() + start;
    const ssize_t got = pread(m_download.fd, bytes + dtp::DTP_HEADER_SIZE, count, offset);
    if (got <= 0) {
        packet.resize(start);
        return 0;
    }
    auto* header = reinterpret_cast<DtpCommonHeader*>(bytes);
    header->flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;
    header->type = dtp::DTP_DownloadChunk;
    header->param = offset;
    header->value = static_cast<DWORD>(got);
    dtp::SealPacket(*header, dtp::DTP_HEADER_SIZE + static_cast<DWORD>(got));
    packet.resize(start + header->length);
    return static_cast<DWORD>(got);
}

void DeviceService::DropReadAhead() {
    m_aheadReady = false;
    m_nextChunk = 0;
}

void DeviceService::DeleteTree(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_DeleteFileFailure;
    const std::optional<std::string> path = WritablePath(request, 12, failure);
    if (!path) {
        return;
    }
    if (m_folder.IsStorageRoot(*path) ||
        nftw(path->c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
        Answer(request, failure);
        return;
    }
    Answer(request, dtp::DTP_RESULT_Success);
}

bool DeviceService::ListEntries(const Request& request, bool hidden, std::vector<BYTE>& payload) {
    std::size_t used = 0;
    const std::optional<std::string> text =
        request.length > 12 ? DecodeText(request.bytes + 12, request.length - 12, used)
                            : std::nullopt;
    const std::size_t split = text ? text->rfind('\\') : std::string::npos;
    if (split == std::string::npos) {
        Answer(request, dtp::DTP_RESULT_ErrorFormat);
        return false;
    }
    const std::string pattern = SearchPattern(text->substr(split + 1));
    const std::optional<std::string> folder = m_folder.Resolve(text->substr(0, split));
    DIR* dir = folder ? opendir(folder->c_str()) : nullptr;
    if (dir == nullptr) {
        Answer(request, dtp::DTP_RESULT_FindFirstFileFailure);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (!hidden && name[0] == '.') ||
            fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0 ||
            m_folder.Resolve(text->substr(0, split) + "\\" + name) != *folder + "/" + name) {
            continue;
        }
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    // The answer is cut to the whole entries that fit one packet.
    const std::size_t room = dtp::DTP_MAX_PACKET - 16;
    payload.assign(4, 0);
    DWORD count = 0;
    for (const std::string& name : names) {
        struct stat info {};
        if (lstat((*folder + "/" + name).c_str(), &info) != 0) {
            continue;
        }
        std::vector<BYTE> entry(kEntryFixedPart);
        const WIN32_FILE_ATTRIBUTE_DATA data = Attributes(name, info);
        std::memcpy(entry.data(), &data, kEntryFixedPart);
        if (!EncodeName(name, entry)) {
            continue;
        }
        if (payload.size() - 4 + entry.size() > room) {
            break;
        }
        payload.insert(payload.end(), entry.begin(), entry.end());
        ++count;
    }
    std::memcpy(payload.data(), &count, 4);
    return true;
}

void DeviceService::EnumFiles(const Request& request) {
    std::vector<BYTE> payload;
    if (ListEntries(request, request.type == dtp::DTP_EnumAllFiles, payload)) {
        AnswerPayload(request.type, payload);
    }
}

void DeviceService::FindFirstFile(const Request& request) {
    std::vector<BYTE> payload;
    if (ListEntries(request, true, payload)) {
        AnswerPayload(request.type, payload);
    }
}

void DeviceService::CommonCall(const Request& request) {
    const DWORD inputSize = request.param;
    std::size_t used = 0;
    const std::optional<std::string> name =
        request.length >= 16 && inputSize < request.length - 16
            ? DecodeText(request.bytes + 16 + inputSize, request.length - 16 - inputSize, used)
            : std::nullopt;
    if (!name) {
        Answer(request, dtp::DTP_RESULT_ErrorFormat);
        return;
    }
    // The one named call of the simulated device gives back its input.
    if (*name != "Echo") {
        Answer(request, dtp::DTP_RESULT_UnknownCommand);
        return;
    }
    AnswerPayload(request.type,
                  std::vector<BYTE>(request.bytes + 16, request.bytes + 16 + inputSize));
}

void DeviceService::GetDiskFreeSpace(const Request& request) {
    const bool hasPath = request.length > 12 && request.bytes[12] != 0;
    std::optional<std::string> path =
        hasPath ? PathArgument(request, 12, dtp::DTP_RESULT_GetDiskFreeSpaceFailure)
                : std::optional<std::string>(m_folder.Root() + "/" + kFlashDisk);
    if (!path) {
        return;
    }
    struct statvfs info {};
    if (statvfs(path->c_str(), &info) != 0) {
        Answer(request, dtp::DTP_RESULT_GetDiskFreeSpaceFailure);
        return;
    }
    const std::uint64_t freeBytes = m_folder.ReportedFreeSpace(*path).value_or(
        static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize);
    std::vector<BYTE> payload(sizeof(freeBytes));
    std::memcpy(payload.data(), &freeBytes, sizeof(freeBytes));
    AnswerPayload(request.type, payload);
}

void DeviceService::CreateDirectory(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_CreateDirectoryFailure;
    const std::optional<std::string> path = WritablePath(request, 12, failure);
    if (!path) {
        return;
    }
    if (mkdir(path->c_str(), 0755) != 0) {
        Answer(request, errno == EEXIST ? dtp::DTP_RESULT_DirectoryAlreadyExists : failure);
        return;
    }
    Answer(request, dtp::DTP_RESULT_Success);
}

void DeviceService::CopyFile(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_CopyFileFailure;
    const auto paths = SourceAndTarget(request, failure, false);
    if (!paths) {
        return;
    }
    const auto& [from, to] = *paths;
    const bool failIfExists = request.type == dtp::DTP_CopyFileFailIfExists;
    Answer(request, CopyContents(from, to, failIfExists) ? 0 : failure);
}

void DeviceService::MoveFile(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_MoveFileFailure;
    const auto paths = SourceAndTarget(request, failure, true);
    if (!paths) {
        return;
    }
    const auto& [from, to] = *paths;
    struct stat info {};
    const bool sameEntry = strcasecmp(from.c_str(), to.c_str()) == 0;
    if (m_folder.IsStorageRoot(from) || (!sameEntry && lstat(to.c_str(), &info) == 0) ||
        rename(from.c_str(), to.c_str()) != 0) {
        Answer(request, failure);
        return;
    }
    Answer(request, dtp::DTP_RESULT_Success);
}

void DeviceService::DeleteFile(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_DeleteFileFailure;
    const std::optional<std::string> path = WritablePath(request, 12, failure);
    if (path) {
        Answer(request, unlink(path->c_str()) == 0 ? 0 : failure);
    }
}

void DeviceService::RemoveDirectory(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_DeleteFileFailure;
    const std::optional<std::string> path = WritablePath(request, 12, failure);
    if (path) {
        Answer(request, !m_folder.IsStorageRoot(*path) && rmdir(path->c_str()) == 0 ? 0 : failure);
    }
}

void DeviceService::CreateFile(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_CreateFileFailure;
    const DWORD access = request.param;
    const DWORD creation = request.WordAt(20);
    const bool writes = (access & kGenericWrite) != 0 || creation != kOpenExisting;
    const std::optional<std::string> path =
        writes ? WritablePath(request, 28, failure) : PathArgument(request, 28, failure);
    if (!path) {
        return;
    }
    int flags = O_CLOEXEC | O_NOFOLLOW | (access & kGenericWrite ? O_RDWR : O_RDONLY);
    switch (creation) {
    case kCreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    case kCreateAlways:
        flags |= O_CREAT | O_TRUNC;
        break;
    case kOpenAlways:
        flags |= O_CREAT;
        break;
    case kTruncateExisting:
        flags |= O_TRUNC;
        break;
    default:
        break;
    }
    const int fd = m_handles.size() < kMaxHandles ? open(path->c_str(), flags, 0644) : -1;
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) {
            close(fd);
        }
        Answer(request, failure, 0xFFFFFFFF);
        return;
    }
    const DWORD handle = m_nextHandle++;
    m_handles[handle] = fd;
    Answer(request, dtp::DTP_RESULT_Success, handle);
}

std::uint64_t DeviceService::RoomFor(const std::string& path) const {
    const std::string folder = path.substr(0, path.rfind('/'));
    struct statvfs info {};
    if (statvfs(folder.c_str(), &info) != 0) {
        return 0;
    }
    // The free space the device was told to report is the space it has.
    std::uint64_t room = m_folder.ReportedFreeSpace(folder).value_or(
        static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize);
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        room += static_cast<std::uint64_t>(existing.st_size);
    }
    return room;
}

int DeviceService::HandleFd(DWORD handle) const {
    const auto found = m_handles.find(handle);
    return found == m_handles.end() ? -1 : found->second;
}

void DeviceService::ReadFile(const Request& request) {
    const int fd = HandleFd(request.param);
    // The PC carries the count it wants in the second word.
    std::vector<BYTE> data(std::min<DWORD>(request.value, kMaxReadAnswer));
    const ssize_t got = fd < 0 ? -1 : read(fd, data.data(), data.size());
    if (got < 0) {
        Answer(request, dtp::DTP_RESULT_ReadFileFailure);
        return;
    }
    data.resize(static_cast<std::size_t>(got));
    AnswerPayload(request.type, data);
}

void DeviceService::WriteFile(const Request& request) {
    const int fd = HandleFd(request.param);
    const DWORD count = request.value;
    if (fd < 0 || request.length < dtp::DTP_HEADER_SIZE ||
        count > request.length - dtp::DTP_HEADER_SIZE) {
        Answer(request, dtp::DTP_RESULT_WriteFileFailure);
        return;
    }
    const ssize_t written = write(fd, request.bytes + dtp::DTP_HEADER_SIZE, count);
    if (written < 0) {
        Answer(request, dtp::DTP_RESULT_WriteFileFailure);
        return;
    }
    Answer(request, dtp::DTP_RESULT_Success, static_cast<DWORD>(written));
}

void DeviceService::CloseHandle(const Request& request) {
    const int fd = HandleFd(request.param);
    if (fd < 0) {
        Answer(request, dtp::DTP_RESULT_CloseHandleFailure);
        return;
    }
    close(fd);
    m_handles.erase(request.param);
    Answer(request, dtp::DTP_RESULT_Success);
}

void DeviceService::SetFilePointer(const Request& request) {
    const int fd = HandleFd(request.param);
    const auto distance = static_cast<LONG>(request.WordAt(20));
    const int whence = request.value == 1 ? SEEK_CUR : request.value == 2 ? SEEK_END : SEEK_SET;
    const off_t position = fd < 0 || request.value > 2 ? -1 : lseek(fd, distance, whence);
    if (position < 0 || position > 0xFFFFFFFE) {
        Answer(request, dtp::DTP_RESULT_SetFilePointerFailure, 0xFFFFFFFF);
        return;
    }
    Answer(request, dtp::DTP_RESULT_Success, static_cast<DWORD>(position));
}

void DeviceService::GetFileAttributesEx(const Request& request) {
    const DWORD failure = dtp::DTP_RESULT_GetFileAttributesExFailure;
    const std::optional<std::string> path = PathArgument(request, 12, failure);
    if (!path) {
        return;
    }
    struct stat info {};
    if (lstat(path->c_str(), &info) != 0) {
        Answer(request, failure);
        return;
    }
    const WIN32_FILE_ATTRIBUTE_DATA data = Attributes(path->substr(path->rfind('/') + 1), info);
    std::vector<BYTE> payload(sizeof(data));
    std::memcpy(payload.data(), &data, sizeof(data));
    AnswerPayload(request.type, payload);
}

} // namespace sim
