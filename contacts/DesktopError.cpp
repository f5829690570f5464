// A desktop error with its result code and interface.
#include "contacts/DesktopError.h"

#include <cstdio>

namespace contacts {
namespace {

// Builds an exception that carries a failed call's result code and interface, with the code shown
// in hexadecimal both in the message and by ResultText.
std::string HexResult(std::int32_t result) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return code;
}

} // namespace

// The base class is initialised before the members, so the message reads interfaceName before it
// is moved from.
CDesktopError::CDesktopError(std::int32_t result, std::string interfaceName,
                             std::string interfaceId)
    : std::runtime_error("desktop call on " + interfaceName + " failed with " + HexResult(result)),
      m_result(result), m_interfaceName(std::move(interfaceName)),
      m_interfaceId(std::move(interfaceId)) {}

std::string CDesktopError::ResultText() const {
    return HexResult(m_result);
}

} // namespace contacts
