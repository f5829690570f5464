// Reading a request's words, strings and paths, and sealing its answers.
#include "sim/ServiceRequest.h"

#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace sim {
namespace {

// The UTF-8 text of a wire string, or nothing when it is broken.
std::optional<std::string> DecodeText(const BYTE* wire, std::size_t available, std::size_t& size) {
    // The size counts the terminator too, so a caller can find what follows the string; 0 means
    // there is no whole string.
    size = dtp::WireStringSize(wire, available);
    if (size == 0) {
        return std::nullopt;
    }
    // The mark FF FE announces UTF-16. Mark and terminator take two bytes each, hence the minimum
    // of 4; other strings are taken byte for byte, less their one-byte terminator.
    if (!(wire[0] == 0xFF && wire[1] == 0xFE && size >= 4)) {
        return std::string(reinterpret_cast<const char*>(wire), size - 1);
    }
    // The bytes FF FE 41 00 00 00 have size 6, which leaves (6 - 4) / 2 = 1 unit, the letter A.
    std::u16string units((size - 4) / 2, u'\0');
    std::memcpy(units.data(), wire + 2, units.size() * 2);
    std::string text;
    if (!platform::CodePage("UTF-8").FromUtf16(units, text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace

// The packet is not copied, so it must outlive the request. A packet too short to hold param or
// value gives 0 for that word instead of a read past its end.
ServiceRequest::ServiceRequest(const dtp::DtpCommonHeader& packet, std::vector<BYTE>& outbox,
                               const DeviceFolder& folder, DWORD& lastError)
    : m_bytes(reinterpret_cast<const BYTE*>(&packet)), m_length(packet.length), m_type(packet.type),
      m_param(packet.length >= 16 ? packet.param : 0),
      m_value(packet.length >= 20 ? packet.value : 0), m_outbox(outbox), m_folder(folder),
      m_lastError(lastError) {}

DWORD ServiceRequest::WordAt(DWORD offset) const {
    DWORD word = 0;
    // A word that does not lie wholly inside the packet reads as 0.
    if (offset + 4 <= m_length) {
        std::memcpy(&word, m_bytes + offset, 4);
    }
    return word;
}

std::optional<std::string> ServiceRequest::TextAt(DWORD offset, std::size_t& size) const {
    size = 0;
    return offset < m_length ? DecodeText(m_bytes + offset, m_length - offset, size) : std::nullopt;
}

// Each failure is answered here, so a caller that gets nothing must return without answering
// again. Broken text gives ErrorFormat whatever `failure` is.
std::optional<std::string> ServiceRequest::PathAt(DWORD offset, DWORD failure, std::size_t* size) {
    std::size_t used = 0;
    const std::optional<std::string> text = TextAt(offset, used);
    if (!text) {
        Answer(dtp::DTP_RESULT_ErrorFormat);
        return std::nullopt;
    }
    if (size != nullptr) {
        *size = used;
    }
    std::optional<std::string> local = m_folder.Resolve(*text);
    // A caller with no failure code of its own passes DTP_RESULT_Success, which must not go out as
    // the answer to a path that did not resolve.
    if (!local) {
        Answer(failure == dtp::DTP_RESULT_Success ? dtp::DTP_RESULT_TransmitPathNotExists
                                                  : failure);
    }
    return local;
}

std::optional<std::string> ServiceRequest::WritablePathAt(DWORD offset, DWORD failure,
                                                          std::size_t* size) {
    std::optional<std::string> local = PathAt(offset, failure, size);
    if (local && m_folder.IsReadOnly(*local)) {
        Answer(failure);
        return std::nullopt;
    }
    // A name the device's file system cannot hold is refused where it would be
    // made; a file that is already there keeps its name.
    struct stat existing {};
    std::size_t used = 0;
    // lstat does not follow links, so a symbolic link whose target is missing still counts as an
    // existing name.
    if (local && lstat(local->c_str(), &existing) != 0) {
        // A folder path may end in its separator, as a category folder does.
        std::string text = TextAt(offset, used).value_or(std::string());
        while (!text.empty() && text.back() == '\\') {
            text.pop_back();
        }
        // Only the last component is tested: "\a\b\" has been cut to "\a\b", which gives "b".
        // Without a separator find_last_of returns npos, and npos + 1 is 0, so the whole text is
        // tested.
        if (!IsDeviceFileName(text.substr(text.find_last_of('\\') + 1))) {
            Answer(failure);
            return std::nullopt;
        }
    }
    return local;
}

std::optional<std::pair<std::string, std::string>>
ServiceRequest::SourceAndTarget(DWORD failure, bool sourceWritable) {
    std::size_t used = 0;
    const std::optional<std::string> from =
        sourceWritable ? WritablePathAt(12, failure, &used) : PathAt(12, failure, &used);
    if (!from) {
        return std::nullopt;
    }
    // The target starts right after the source's terminator: a plain source of 2 characters uses 3
    // bytes, which puts the target at offset 15.
    std::optional<std::string> to = WritablePathAt(12 + static_cast<DWORD>(used), failure);
    if (!to) {
        return std::nullopt;
    }
    return std::pair{*from, std::move(*to)};
}

void ServiceRequest::Answer(DWORD code, DWORD value) {
    // A success leaves the last error as it was, so an earlier failure stays on record.
    if (code != 0) {
        m_lastError = code;
    }
    AnswerHeader(dtp::DTP_FLAG_TO_CLIENT, code, value);
}

void ServiceRequest::AnswerWords(DWORD param, DWORD value) {
    AnswerHeader(dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA, param, value);
}

void ServiceRequest::AnswerHeader(BYTE flags, DWORD param, DWORD value) {
    const std::size_t start = m_outbox.size();
    m_outbox.resize(start + dtp::DTP_HEADER_SIZE);
    // The pointer is taken after the resize, which may move the buffer; packets already in the
    // outbox stay in front.
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(m_outbox.data() + start);
    header->flags = flags;
    header->type = m_type;
    header->param = param;
    header->value = value;
    dtp::SealPacket(*header, dtp::DTP_HEADER_SIZE);
}

void ServiceRequest::AnswerPayload(const std::vector<BYTE>& payload) {
    const std::size_t start = m_outbox.size();
    const DWORD length = dtp::DTP_BASE_HEADER + static_cast<DWORD>(payload.size());
    // An odd length gets one byte more, 33 becoming 34, and a short or empty payload still gets
    // room for a full header.
    m_outbox.resize(start + std::max<DWORD>(length + (length & 1), dtp::DTP_HEADER_SIZE));
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(m_outbox.data() + start);
    header->flags = dtp::DTP_FLAG_TO_CLIENT | dtp::DTP_FLAG_DATA;
    header->type = m_type;
    std::copy(payload.begin(), payload.end(),
              m_outbox.begin() + static_cast<long>(start + dtp::DTP_BASE_HEADER));
    dtp::SealPacket(*header, length);
    // The outbox is set to the length the sealed header states, so that the next packet starts
    // right behind this one.
    m_outbox.resize(start + header->length);
}

} // namespace sim
