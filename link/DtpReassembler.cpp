// The packet reassembly: finds packets by their sync word, keeps the start of a
// packet split over several reads until the rest comes, hands on each valid packet
// and asks for a link reset when the stream cannot be followed.
#include "link/DtpReassembler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dtp {
namespace {

constexpr BYTE kSyncLow = DTP_SYNC & 0xFF;
constexpr BYTE kSyncHigh = DTP_SYNC >> 8;

// The first sync word at an even offset, or `count` when there is none. memchr
// finds the candidates: a chunk of file data rarely holds the first sync byte.
DWORD FindSync(const BYTE* data, DWORD count) {
    const BYTE* const end = data + count;
    for (const BYTE* at = data; at + 1 < end; ++at) {
        at = static_cast<const BYTE*>(
            std::memchr(at, kSyncLow, static_cast<std::size_t>(end - at - 1)));
        if (at == nullptr) {
            break;
        }
        if ((at - data) % 2 == 0 && at[1] == kSyncHigh) {
            return static_cast<DWORD>(at - data);
        }
    }
    return count;
}

// A read of odd length whose last byte, at an even offset, is the first sync byte.
bool EndsInSyncByte(const char* data, DWORD count) {
    return (count & 1) && static_cast<BYTE>(data[count - 1]) == kSyncLow;
}

// A read that begins with a sync word replaces a pending packet only when it is long
// enough to show its header size; shorter, it is as likely the pending packet's own
// bytes (a type of 0x5E before a checksum byte of 0x34, say).
bool StartsNewPacket(DWORD count) {
    return count >= 4;
}

// The 32-bit tick count wraps every 49.7 days; the signed difference stays right
// across the wrap as long as the two are less than 24 days apart.
bool TickAfter(DWORD now, DWORD deadline) {
    return static_cast<std::int32_t>(now - deadline) > 0;
}

} // namespace

CDtpReassembler::CDtpReassembler(Sink& sink)
    : m_sink(sink), m_pending(std::make_unique_for_overwrite<char[]>(DTP_MAX_PACKET)) {}

void CDtpReassembler::Feed(const char* data, DWORD count, DWORD now) {
    Take(data, count);
    // Every read that leaves bytes pending has appended to them.
    if (m_pendingLength > 0) {
        m_deadline = now + kStaleMs;
    }
}

void CDtpReassembler::CheckStale(DWORD now) {
    if (m_pendingLength > 0 && TickAfter(now, m_deadline)) {
        Reset("stale partial packet");
    }
}

DWORD CDtpReassembler::IdleWaitMs(DWORD now, DWORD relaxedMs) const {
    if (m_pendingLength == 0) {
        return relaxedMs;
    }
    const DWORD left = m_deadline - now;
    return left > kStaleMs ? 1 : left + 1;
}

void CDtpReassembler::Take(const char* bytes, DWORD count) {
    DWORD used = 0;
    if (m_pendingLength > 0 && CompletesPending(bytes, count, used)) {
        // The pending buffer now holds exactly one packet whose checksum has just
        // been verified; summing its quarter megabyte again would only delay it.
        m_pendingLength = 0;
        m_sink.OnPacket(reinterpret_cast<const DtpCommonHeader*>(m_pending.get()));
        ExamineRun(bytes + used, count - used);
        return;
    }
    const DWORD sync = FindSync(reinterpret_cast<const BYTE*>(bytes), count);
    if (sync == count) {
        if (m_pendingLength > 0) {
            Merge(bytes, count);
            ExaminePending();
        } else if (EndsInSyncByte(bytes, count)) {
            // The read was cut inside a sync word; its first byte starts a packet.
            Merge(bytes + count - 1, 1);
        }
        return;
    }
    const long result = Process(bytes + sync, count - sync);
    if (result > 0) {
        m_pendingLength = 0;
        ExamineRun(bytes + sync + result, count - sync - static_cast<DWORD>(result));
    } else if (m_pendingLength == 0 || (result == 0 && sync == 0 && StartsNewPacket(count))) {
        m_pendingLength = 0;
        if (result == 0) {
            Merge(bytes + sync, count - sync);
        }
    } else {
        Merge(bytes, count);
        ExaminePending();
    }
}

long CDtpReassembler::Process(const char* candidate, DWORD available) {
    const char* reason = nullptr;
    switch (CheckPacket(candidate, available, &reason)) {
    case PacketCheck::Invalid:
        if (m_pendingLength == 0) {
            Reset(reason);
        }
        return -1;
    case PacketCheck::Incomplete:
        return 0;
    case PacketCheck::Valid:
        break;
    }
    const auto* packet = reinterpret_cast<const DtpCommonHeader*>(candidate);
    m_sink.OnPacket(packet);
    return static_cast<long>(packet->length);
}

void CDtpReassembler::Merge(const char* data, DWORD count) {
    const DWORD taken = std::min(count, DTP_MAX_PACKET - m_pendingLength);
    char* target = m_pending.get() + m_pendingLength;
    if (data != target) {
        std::memmove(target, data, taken);
    }
    m_pendingLength += taken;
}

// A file chunk may itself hold bytes that look like the start of a packet. When the
// bytes of a read complete the pending packet with a valid checksum, they are its
// continuation, wherever a sync word shows up in them; otherwise the pending packet
// is judged by the sync-word rules. The bytes are staged behind the pending ones and
// count only once the packet has proved valid.
bool CDtpReassembler::CompletesPending(const char* data, DWORD count, DWORD& used) {
    char* staged = m_pending.get() + m_pendingLength;
    const DWORD headerPart =
        m_pendingLength < DTP_BASE_HEADER ? std::min(count, DTP_BASE_HEADER - m_pendingLength) : 0;
    std::memcpy(staged, data, headerPart);
    const DWORD known = m_pendingLength + headerPart;
    if (known < DTP_BASE_HEADER || CheckPacket(m_pending.get(), known) == PacketCheck::Invalid) {
        return false;
    }
    const DWORD length = reinterpret_cast<const DtpCommonHeader*>(m_pending.get())->length;
    if (length <= m_pendingLength || length - m_pendingLength > count) {
        return false;
    }
    used = length - m_pendingLength;
    std::memcpy(staged + headerPart, data + headerPart, used - headerPart);
    return CheckPacket(m_pending.get(), length) == PacketCheck::Valid;
}

void CDtpReassembler::ExaminePending() {
    const DWORD length = m_pendingLength;
    m_pendingLength = 0;
    ExamineRun(m_pending.get(), length);
}

void CDtpReassembler::ExamineRun(const char* run, DWORD count) {
    while (count > 0) {
        const long result = Process(run, count);
        if (result < 0) {
            return;
        }
        if (result == 0) {
            Merge(run, count);
            return;
        }
        run += result;
        count -= static_cast<DWORD>(result);
    }
}

void CDtpReassembler::Reset(const char* reason) {
    m_pendingLength = 0;
    m_sink.OnReset(reason);
}

} // namespace dtp
