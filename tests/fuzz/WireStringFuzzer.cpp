// Fuzzes the decoding of wire strings from the device: whatever the bytes, the
// text stays inside its field and what was decoded encodes again.
#include "link/DtpCore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::CodePage codePage("CP1252");
    char text[MAX_PATH];
    const int used = dtp::DecodeWireString(data, size, text, sizeof(text), codePage);
    if (used < 0 || static_cast<std::size_t>(used) > size) {
        __builtin_trap();
    }
    if (used > 0) {
        BYTE wire[4 * MAX_PATH];
        dtp::EncodeWireString(text, wire, sizeof(wire), codePage);
        if (std::memchr(text, 0, sizeof(text)) == nullptr) {
            __builtin_trap();
        }
    }
    return 0;
}
