// Lookups in the Dtp code tables.
#include "link/DtpCodes.h"

#include <array>
#include <string_view>

namespace dtp {
namespace {

// Turns result codes and packet types into text by expanding the header's lists, so a row added
// there needs no edit here. Device codes index an array, while client codes and packet types go
// through a switch, which allows values that are sparse or far from zero.
constexpr std::array kMessages = {
#define DTP_RESULT_CODE_MESSAGE(name, value, message) message,
    DTP_RESULT_CODES(DTP_RESULT_CODE_MESSAGE)
#undef DTP_RESULT_CODE_MESSAGE
};

// The table must be dense: the message of code n is its n-th entry.
#define DTP_RESULT_CODE_CHECK(name, value, message)                                                \
    static_assert(std::string_view(kMessages[value]) == message);
DTP_RESULT_CODES(DTP_RESULT_CODE_CHECK)
#undef DTP_RESULT_CODE_CHECK

} // namespace

const char* ResultMessage(DWORD code) {
    // Client codes are matched whole, before masking; 0x4001 would otherwise lie far beyond the 33
    // table entries.
    switch (code) {
#define DTP_CLIENT_RESULT_MESSAGE(name, value, message)                                            \
    case value:                                                                                    \
        return message;
        DTP_CLIENT_RESULT_CODES(DTP_CLIENT_RESULT_MESSAGE)
#undef DTP_CLIENT_RESULT_MESSAGE
    }
    // Drops the device bit: 0x8007 becomes 7, "CreateFile Failure".
    const DWORD index = code & 0x7FFF;
    return index < kMessages.size() ? kMessages[index] : "Unknown Error";
}

const char* PacketTypeName(BYTE type) {
    // Numbers in the gaps, such as 23, match no case and reach the null below.
    switch (type) {
#define DTP_PACKET_TYPE_NAME(name, value)                                                          \
    case value:                                                                                    \
        return #name;
        DTP_PACKET_TYPES(DTP_PACKET_TYPE_NAME)
#undef DTP_PACKET_TYPE_NAME
    }
    return nullptr;
}

} // namespace dtp
