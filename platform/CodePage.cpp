// Character set conversions to and from UTF-16 through two strict converters.
#include "platform/CodePage.h"

#include "platform/CharsetConverter.h"
#include "platform/UserLocale.h"

#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <stdexcept>

namespace platform {
namespace {

// Pairs two strict converters, one for each direction, and moves their byte strings in and out of
// char16_t units. A character set iconv does not know becomes a null converter, so the failure
// shows as false from ToUtf16 and FromUtf16 and not as an exception from the constructor. On
// failure both leave the caller's output as it was. The name used here fixes the byte order, so
// iconv adds no byte order mark.
constexpr const char* kUtf16 = "UTF-16LE";

std::shared_ptr<const CharsetConverter> OpenOrNull(const std::string& to, const std::string& from) {
    try {
        return std::make_shared<const CharsetConverter>(to, from);
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
}

} // namespace

CodePage::CodePage(std::string name)
    : m_name(std::move(name)), m_toUtf16(OpenOrNull(kUtf16, m_name)),
      m_fromUtf16(OpenOrNull(m_name, kUtf16)) {}

CodePage CodePage::Locale() {
    const std::string name = UserLocale(LocaleCategory::CharacterType);
    locale_t locale = newlocale(LC_CTYPE_MASK, name.empty() ? "C" : name.c_str(), nullptr);
    // A locale that cannot be loaded falls back to ASCII, under its formal name.
    if (locale == nullptr) {
        return CodePage("ANSI_X3.4-1968");
    }
    // The codeset name belongs to the locale object, so it is copied into the CodePage before
    // freelocale.
    CodePage codePage(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
    return codePage;
}

bool CodePage::ToUtf16(std::string_view text, std::u16string& units) const {
    const std::optional<std::string> output = m_toUtf16 ? m_toUtf16->Convert(text) : std::nullopt;
    if (!output) {
        return false;
    }
    units.resize(output->size() / 2);
    std::memcpy(units.data(), output->data(), units.size() * 2);
    return true;
}

bool CodePage::FromUtf16(std::u16string_view units, std::string& text) const {
    const std::string_view bytes(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    const std::optional<std::string> output =
        m_fromUtf16 ? m_fromUtf16->Convert(bytes) : std::nullopt;
    if (!output) {
        return false;
    }
    text = *output;
    return true;
}

} // namespace platform
