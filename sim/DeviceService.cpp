// The device's Dtp service: each request to the part that answers it.
#include "sim/DeviceService.h"

namespace sim {

// Dispatches device requests by the packet's type byte: a table maps each type to a small function
// that calls one of the parts or a method here. Handle clears the outbox, wraps it with the packet
// in a ServiceRequest and lets the chosen handler answer through that. ReadAhead may be called
// between packets to build a following download chunk early; Handle throws that work away on other
// requests. The DeviceFolder is kept by reference and must outlive the service.
DeviceService::DeviceService(const DeviceFolder& folder, DWORD refuseChunks)
    : m_folder(folder), m_files(folder), m_listing(folder), m_transfers(folder, refuseChunks) {}

const std::map<BYTE, DeviceService::Handler>& DeviceService::Handlers() {
    using S = DeviceService;
    using R = ServiceRequest;
    // Built once, on the first call. The lambdas capture nothing, so that they convert to plain
    // function pointers. EnumFiles and CopyFile each serve two types and read request.Type() to
    // tell them apart; Connect treats both of its types alike.
    static const std::map<BYTE, Handler> handlers = {
        {dtp::DTP_Connect, [](S& s, R& r) { s.Connect(r); }},
        {dtp::DTP_Disconnect, [](S& s, R& r) { s.Connect(r); }},
        {dtp::DTP_GetLastError, [](S& s, R& r) { s.GetLastError(r); }},
        {dtp::DTP_Cancel, [](S& s, R&) { s.m_transfers.Cancel(false); }},
        {dtp::DTP_CancelDelete, [](S& s, R&) { s.m_transfers.Cancel(true); }},
        {dtp::DTP_Upload, [](S& s, R& r) { s.m_transfers.BeginUpload(r); }},
        {dtp::DTP_UploadChunk, [](S& s, R& r) { s.m_transfers.UploadChunk(r); }},
        {dtp::DTP_Download, [](S& s, R& r) { s.m_transfers.BeginDownload(r); }},
        {dtp::DTP_DownloadChunk, [](S& s, R& r) { s.m_transfers.DownloadChunk(r); }},
        {dtp::DTP_DeleteTree, [](S& s, R& r) { s.m_files.DeleteTree(r); }},
        {dtp::DTP_EnumFiles, [](S& s, R& r) { s.m_listing.EnumFiles(r); }},
        {dtp::DTP_EnumAllFiles, [](S& s, R& r) { s.m_listing.EnumFiles(r); }},
        {dtp::DTP_FindFirstFile, [](S& s, R& r) { s.m_listing.FindFirstFile(r); }},
        {dtp::DTP_CommonCall, [](S& s, R& r) { s.CommonCall(r); }},
        {dtp::DTP_GetDiskFreeSpace, [](S& s, R& r) { s.m_files.GetDiskFreeSpace(r); }},
        {dtp::DTP_CreateDirectory, [](S& s, R& r) { s.m_files.CreateDirectory(r); }},
        {dtp::DTP_CopyFileFailIfExists, [](S& s, R& r) { s.m_files.CopyFile(r); }},
        {dtp::DTP_CopyFileOverwrite, [](S& s, R& r) { s.m_files.CopyFile(r); }},
        {dtp::DTP_MoveFile, [](S& s, R& r) { s.m_files.MoveFile(r); }},
        {dtp::DTP_DeleteFile, [](S& s, R& r) { s.m_files.DeleteFile(r); }},
        {dtp::DTP_RemoveDirectory, [](S& s, R& r) { s.m_files.RemoveDirectory(r); }},
        {dtp::DTP_CreateFile, [](S& s, R& r) { s.m_handles.CreateFile(r); }},
        {dtp::DTP_ReadFile, [](S& s, R& r) { s.m_handles.ReadFile(r); }},
        {dtp::DTP_WriteFile, [](S& s, R& r) { s.m_handles.WriteFile(r); }},
        {dtp::DTP_CloseHandle, [](S& s, R& r) { s.m_handles.CloseHandle(r); }},
        {dtp::DTP_SetFilePointer, [](S& s, R& r) { s.m_handles.SetFilePointer(r); }},
        {dtp::DTP_GetFileAttributesEx, [](S& s, R& r) { s.m_files.GetFileAttributesEx(r); }},
    };
    return handlers;
}

void DeviceService::Handle(const dtp::DtpCommonHeader& packet, std::vector<BYTE>& outbox) {
    outbox.clear();
    ServiceRequest request(packet, outbox, m_folder, m_lastError);
    // This must happen before the handler runs: an offset noted for one download must not reach
    // BuildChunk after a shorter file has taken its place.
    if (packet.type != dtp::DTP_DownloadChunk) {
        m_transfers.DropReadAhead();
    }
    const auto handler = Handlers().find(packet.type);
    if (handler == Handlers().end()) {
        request.Answer(dtp::DTP_RESULT_UnknownCommand);
    } else {
        handler->second(*this, request);
    }
}

void DeviceService::ReadAhead() {
    m_transfers.ReadAhead();
}

void DeviceService::Connect(ServiceRequest& request) {
    m_transfers.DropReadAhead();
    // False keeps the partly uploaded file on disk.
    m_transfers.Cancel(false);
    m_handles.CloseAll();
    request.Answer(dtp::DTP_RESULT_Success);
}

void DeviceService::GetLastError(ServiceRequest& request) const {
    request.Answer(m_lastError);
}

void DeviceService::CommonCall(ServiceRequest& request) const {
    const DWORD inputSize = request.Param();
    std::size_t used = 0;
    // The input starts at byte 16 and the name follows it. The length is tested first so that the
    // subtraction cannot wrap, and the strict comparison leaves at least one byte for the name: in
    // a packet of 30 bytes, an input of 8 puts the name at 24, while one of 14 is refused.
    const std::optional<std::string> name =
        request.Length() >= 16 && inputSize < request.Length() - 16
            ? request.TextAt(16 + inputSize, used)
            : std::nullopt;
    if (!name) {
        request.Answer(dtp::DTP_RESULT_ErrorFormat);
        return;
    }
    // The one named call of the simulated device gives back its input.
    if (*name != "Echo") {
        request.Answer(dtp::DTP_RESULT_UnknownCommand);
        return;
    }
    request.AnswerPayload(
        std::vector<BYTE>(request.Bytes() + 16, request.Bytes() + 16 + inputSize));
}

} // namespace sim
