// sim::ServiceRequest: one request from the PC as the device's service reads it
// (its words, its strings and the device paths they name) together with the
// answers it gets, sealed into the outbox of the link.
#pragma once

#include "link/DtpCore.h"
#include "sim/DeviceFolder.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim {

class ServiceRequest {
public:
    // Answers go to the end of `outbox`; every failure answered is kept in
    // `lastError`, the device's last error code.
    ServiceRequest(const dtp::DtpCommonHeader& packet, std::vector<BYTE>& outbox,
                   const DeviceFolder& folder, DWORD& lastError);

    BYTE Type() const { return m_type; }
    const BYTE* Bytes() const { return m_bytes; }
    DWORD Length() const { return m_length; }
    // The words at 12 and 16; 0 when the request is too short to hold them.
    DWORD Param() const { return m_param; }
    DWORD Value() const { return m_value; }
    // The word at `offset`; 0 when the request ends before it.
    DWORD WordAt(DWORD offset) const;
    // The UTF-8 text of the wire string at `offset` and, in `size`, the bytes it
    // occupies; nothing when it is broken or the request ends before it.
    std::optional<std::string> TextAt(DWORD offset, std::size_t& size) const;

    // The local path of the string at `offset`, or nothing: answered with
    // "Error Format" when the string is broken, else with `failure` (or with
    // "Transmit Path Not Exists" when `failure` is 0) when the path is refused.
    std::optional<std::string> PathAt(DWORD offset, DWORD failure, std::size_t* size = nullptr);
    // As PathAt, and answered with `failure` when the path lies on a
    // write-protected storage.
    std::optional<std::string> WritablePathAt(DWORD offset, DWORD failure,
                                              std::size_t* size = nullptr);
    // The source and the (writable) target of a two-string request, or nothing
    // (answered); the source must be writable too when `sourceWritable`.
    std::optional<std::pair<std::string, std::string>> SourceAndTarget(DWORD failure,
                                                                       bool sourceWritable);

    // The answer without data: the result code and the answer value.
    void Answer(DWORD code, DWORD value = 0);
    // The answer with data that holds just its two words.
    void AnswerWords(DWORD param, DWORD value);
    // The answer with data whose result block, starting at offset 12, is `payload`.
    void AnswerPayload(const std::vector<BYTE>& payload);
    // Where the answers go, for those that build their packets themselves.
    std::vector<BYTE>& Outbox() { return m_outbox; }

private:
    // Appends a sealed answer of just the header.
    void AnswerHeader(BYTE flags, DWORD param, DWORD value);

    const BYTE* m_bytes;
    DWORD m_length;
    BYTE m_type;
    DWORD m_param;
    DWORD m_value;
    std::vector<BYTE>& m_outbox;
    const DeviceFolder& m_folder;
    DWORD& m_lastError;
};

} // namespace sim
