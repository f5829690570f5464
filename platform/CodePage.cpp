// Character set conversions through iconv.
#include "CodePage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <vector>

namespace platform {
namespace {

// Converts `size` bytes with a fresh descriptor; iconv descriptors keep shift
// state, so one per call keeps conversions independent across threads.
bool Convert(const char* to, const char* from, const char* input, std::size_t size,
             std::vector<char>& output) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    output.assign(size * 4 + 8, 0);
    char* in = const_cast<char*>(input);
    std::size_t inLeft = size;
    char* out = output.data();
    std::size_t outLeft = output.size();
    bool ok = true;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (errno != E2BIG) {
            ok = false;
            break;
        }
        const std::size_t used = static_cast<std::size_t>(out - output.data());
        output.resize(output.size() * 2);
        out = output.data() + used;
        outLeft = output.size() - used;
    }
    if (ok && iconv(cd, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        ok = false;
    }
    output.resize(static_cast<std::size_t>(out - output.data()));
    iconv_close(cd);
    return ok;
}

} // namespace

CodePage::CodePage(std::string name) : m_name(std::move(name)) {}

CodePage CodePage::Locale() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", nullptr);
    if (locale == nullptr) {
        return CodePage("ANSI_X3.4-1968");
    }
    CodePage codePage(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return codePage;
}

bool CodePage::ToUtf16(std::string_view text, std::u16string& units) const {
    std::vector<char> output;
    if (!Convert("UTF-16LE", m_name.c_str(), text.data(), text.size(), output)) {
        return false;
    }
    units.resize(output.size() / 2);
    std::memcpy(units.data(), output.data(), units.size() * 2);
    return true;
}

bool CodePage::FromUtf16(std::u16string_view units, std::string& text) const {
    std::vector<char> output;
    if (!Convert(m_name.c_str(), "UTF-16LE", reinterpret_cast<const char*>(units.data()),
                 units.size() * 2, output)) {
        return false;
    }
    text.assign(output.begin(), output.end());
    return true;
}

} // namespace platform
