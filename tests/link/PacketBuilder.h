// Builds sealed Dtp packets as byte vectors for the link tests.
#pragma once

#include "link/DtpCore.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace linktest {

using Bytes = std::vector<unsigned char>;

// A sealed packet of the given type and flags with `payload` from offset 12 on.
inline Bytes MakePacket(BYTE type, BYTE flags, const Bytes& payload = {}) {
    Bytes packet(dtp::DTP_BASE_HEADER + payload.size() + 1, 0);
    std::copy(payload.begin(), payload.end(), packet.begin() + dtp::DTP_BASE_HEADER);
    auto* header = reinterpret_cast<dtp::DtpCommonHeader*>(packet.data());
    header->flags = flags;
    header->type = type;
    packet.resize(dtp::SealPacket(*header, static_cast<DWORD>(packet.size() - 1)));
    return packet;
}

// A sealed packet carrying param, value and `extra` bytes behind them.
inline Bytes MakeAnswer(BYTE type, BYTE flags, DWORD param, DWORD value, std::size_t extra = 0,
                        unsigned char fill = 0xA5) {
    Bytes payload(8 + extra, fill);
    std::memcpy(payload.data(), &param, 4);
    std::memcpy(payload.data() + 4, &value, 4);
    return MakePacket(type, flags, payload);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

} // namespace linktest
