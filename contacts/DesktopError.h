// The failure of a call into the desktop address book, which ends a merge.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace contacts {

class CDesktopError : public std::runtime_error {
public:
    // result: the failing HRESULT; interfaceName and interfaceId say whose call failed.
    CDesktopError(std::int32_t result, std::string interfaceName, std::string interfaceId);

    std::int32_t Result() const { return m_result; }
    // The result as its eight hexadecimal digits: "0x80070014".
    std::string ResultText() const;
    const std::string& InterfaceName() const { return m_interfaceName; }
    const std::string& InterfaceId() const { return m_interfaceId; }

private:
    std::int32_t m_result;
    std::string m_interfaceName;
    std::string m_interfaceId;
};

} // namespace contacts
