// The process-wide wire code page, behind a lock: commands on the user-interface
// thread and listings on the receiver thread read it.
#include "client/WireCodePage.h"

#include <mutex>

namespace dtp {
namespace {

std::mutex g_codePageLock;

platform::CodePage& CodePageSetting() {
    static platform::CodePage codePage = platform::CodePage::Locale();
    return codePage;
}

} // namespace

platform::CodePage WireCodePage() {
    std::lock_guard lock(g_codePageLock);
    return CodePageSetting();
}

void SetWireCodePage(const platform::CodePage& codePage) {
    std::lock_guard lock(g_codePageLock);
    CodePageSetting() = codePage;
}

} // namespace dtp
