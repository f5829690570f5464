// The Dtp wire format: the packet header, its flag bits and limits, sealing a
// packet for sending and judging a received candidate.
#pragma once

#include "platform/WinTypes.h"

namespace dtp {

inline constexpr WORD DTP_SYNC = 0x345E;
inline constexpr WORD DTP_HEADER_SIZE = 20;
// The base header (sync, header size, length, flags, type, checksum) that every
// packet carries; param and value exist only in packets long enough to hold them.
inline constexpr DWORD DTP_BASE_HEADER = 12;
inline constexpr DWORD DTP_MAX_PACKET = 262144;
inline constexpr DWORD DTP_CHUNK_SIZE = DTP_MAX_PACKET - DTP_HEADER_SIZE;
inline constexpr DWORD DTP_PREAMBLE_SIZE = 16;
inline constexpr BYTE DTP_PREAMBLE_BYTE = 0x20;
// Upload chunks are the one packet type that travels behind a preamble.
inline constexpr BYTE DTP_TYPE_UPLOAD_CHUNK = 17;

inline constexpr BYTE DTP_FLAG_TO_CLIENT = 0x40;
inline constexpr BYTE DTP_FLAG_DATA = 0x80;

#pragma pack(push, 1)
struct DtpCommonHeader {
    WORD sync;
    WORD headerSize;
    DWORD length;
    BYTE flags;
    BYTE type;
    WORD checksum;
    DWORD param;
    DWORD value;
};
#pragma pack(pop)
static_assert(sizeof(DtpCommonHeader) == DTP_HEADER_SIZE);
static_assert(DTP_CHUNK_SIZE == 262124);

enum class PacketCheck {
    Valid,
    Incomplete,
    Invalid,
};

// Seals the packet in place for sending: raises an odd logical length by one, then
// writes sync, header size, length and the checksum that makes the word sum 0.
// Returns the length to send. The buffer must hold at least the returned length.
DWORD SealPacket(DtpCommonHeader& packet, DWORD length);

// Judges the `available` bytes that start at a sync word. A valid packet occupies
// its `length` bytes. Lengths that are odd or below the base header are invalid.
// For an invalid packet, `reason` (when given) receives what is wrong with it.
PacketCheck CheckPacket(const void* candidate, DWORD available, const char** reason = nullptr);

// The 16-bit sum of `words` little-endian words, carries dropped.
WORD WordSum(const void* data, DWORD words);

} // namespace dtp
