// A desktop error with its result code and interface.
#include "DesktopError.h"

#include <cstdio>

namespace contacts {
namespace {

std::string Describe(std::int32_t result, const std::string& interfaceName) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    return "desktop call on " + interfaceName + " failed with " + code;
}

} // namespace

CDesktopError::CDesktopError(std::int32_t result, std::string interfaceName,
                             std::string interfaceId)
    : std::runtime_error(Describe(result, interfaceName)), m_result(result),
      m_interfaceName(std::move(interfaceName)), m_interfaceId(std::move(interfaceId)) {}

} // namespace contacts
