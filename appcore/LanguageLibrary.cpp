// Choosing the language library: the user's locale becomes a language id, the id
// is mapped to the language of a library, and the library is loaded by name.
#include "appcore/LanguageLibrary.h"

#include "appcore/StringModule.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <memory>

// Finds the texts for the user's language: the locale name becomes a language id, MapLanguageId
// reduces it to the id a library is named by, and the folders are searched in order for that file.
// LoadLanguageLibrary runs this chain and leaves its outcome in the two globals here. It has to
// run before the first text is loaded through g_stringModule.
LANGID g_languageId = 0;
const CStringModule* g_stringModule = nullptr;

namespace {

constexpr LANGID kEnglishUs = 0x0409;

struct LanguageMapping {
    std::uint8_t primary;
    LANGID result;
};

// Looked up before the primary languages. Of these ids only 0x0413 depends on that: its low byte
// 0x13 would otherwise turn it into 0x0813.
constexpr std::array<LANGID, 6> kKeptIds = {0x0813, 0x0413, 0x0804, 0x0404, 0x0809, 0x0409};

// Keyed by the low byte of an id, so the country variants of a language share one library: 0x080A
// becomes 0x0C0A and 0x0416 becomes 0x0816.
constexpr std::array<LanguageMapping, 16> kPrimaryMappings = {{
    {0x05, 0x0405},
    {0x06, 0x0406},
    {0x07, 0x0407},
    {0x08, 0x0408},
    {0x0A, 0x0C0A},
    {0x0B, 0x040B},
    {0x0C, 0x040C},
    {0x10, 0x0410},
    {0x11, 0x0411},
    {0x12, 0x0412},
    {0x13, 0x0813},
    {0x14, 0x0414},
    {0x15, 0x0415},
    {0x16, 0x0816},
    {0x1D, 0x041D},
    {0x1F, 0x041F},
}};

struct LocaleLanguage {
    std::string_view name;
    LANGID id;
};

// Language and country of a locale to the platform's language id. A name of a
// language alone takes the id of the language's own country.
constexpr std::array<LocaleLanguage, 62> kLocaleLanguages = {{
    {"cs_CZ", 0x0405}, {"cs", 0x0405},    {"da_DK", 0x0406}, {"da", 0x0406},    {"de_DE", 0x0407},
    {"de_CH", 0x0807}, {"de_AT", 0x0C07}, {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"de", 0x0407},
    {"el_GR", 0x0408}, {"el", 0x0408},    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09},
    {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en", 0x0409},    {"es_ES", 0x0C0A},
    {"es_MX", 0x080A}, {"es_AR", 0x2C0A}, {"es", 0x0C0A},    {"fi_FI", 0x040B}, {"fi", 0x040B},
    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr", 0x040C},
    {"hu_HU", 0x040E}, {"hu", 0x040E},    {"it_IT", 0x0410}, {"it_CH", 0x0810}, {"it", 0x0410},
    {"ja_JP", 0x0411}, {"ja", 0x0411},    {"ko_KR", 0x0412}, {"ko", 0x0412},    {"nl_NL", 0x0413},
    {"nl_BE", 0x0813}, {"nl", 0x0413},    {"nb_NO", 0x0414}, {"nb", 0x0414},    {"nn_NO", 0x0814},
    {"no", 0x0414},    {"pl_PL", 0x0415}, {"pl", 0x0415},    {"pt_BR", 0x0416}, {"pt_PT", 0x0816},
    {"pt", 0x0816},    {"ru_RU", 0x0419}, {"ru", 0x0419},    {"sv_SE", 0x041D}, {"sv_FI", 0x081D},
    {"sv", 0x041D},    {"tr_TR", 0x041F}, {"tr", 0x041F},    {"zh_CN", 0x0804}, {"zh_TW", 0x0404},
    {"zh_HK", 0x0C04}, {"zh", 0x0804},
}};

// Answers 0 for an unlisted name, which works as "not found" because no entry has the id 0. The
// match is exact, including case.
LANGID FindLocale(std::string_view name) {
    auto it = std::ranges::find(kLocaleLanguages, name, &LocaleLanguage::name);
    return it != kLocaleLanguages.end() ? it->id : 0;
}

} // namespace

LANGID MapLanguageId(LANGID id) {
    if (std::ranges::find(kKeptIds, id) != kKeptIds.end()) {
        return id;
    }
    auto it = std::ranges::find(kPrimaryMappings, id & 0xFF, &LanguageMapping::primary);
    // An id in neither table, such as 0x0419, is passed through and simply names its own library.
    return it != kPrimaryMappings.end() ? it->result : id;
}

LANGID LanguageIdFromLocale(std::string_view locale) {
    // Drop the code set and the modifier: "de_CH.UTF-8@euro" is "de_CH".
    const std::string_view name = locale.substr(0, locale.find_first_of(".@"));
    if (LANGID id = FindLocale(name)) {
        return id;
    }
    // An unlisted country falls back to its language: "de_BE" is not found, but "de" gives 0x0407.
    // A name without an underscore, such as "C", is looked up whole again and then ends at
    // English.
    if (LANGID id = FindLocale(name.substr(0, name.find('_')))) {
        return id;
    }
    return kEnglishUs;
}

LANGID UserDefaultLanguageId() {
    return LanguageIdFromLocale(platform::UserLocale(platform::LocaleCategory::Messages));
}

QString LanguageLibraryName(LANGID id) {
    // Four hexadecimal digits padded with zeros, the letters in lower case: 0x0C0A gives "0c0a",
    // which matters for the file's name where the file system tells case apart.
    return QStringLiteral("Kivo Transfer.exe.%1.MUI").arg(id, 4, 16, QLatin1Char('0'));
}

QStringList LanguageLibraryFolders() {
    // applicationDirPath needs the QCoreApplication object, so it has to exist before the folders
    // are asked for.
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return {programFolder.path(),
            QDir::cleanPath(programFolder.filePath(QStringLiteral(KIVO_TRANSLATIONS_FROM_BIN)))};
}

void LoadLanguageLibrary() {
    LoadLanguageLibrary(UserDefaultLanguageId(), LanguageLibraryFolders());
}

void LoadLanguageLibrary(LANGID userLanguage, const QStringList& folders) {
    // Owns the loaded module that g_stringModule merely points to; being static, it outlives the
    // call.
    static std::unique_ptr<CStringModule> library;
    // Set before the search and kept when no library is found, so the id may name a language whose
    // texts are not in use.
    g_languageId = MapLanguageId(userLanguage);
    const QString name = LanguageLibraryName(g_languageId);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo::exists(path)) {
            continue;
        }
        // A file that exists but does not load is passed over, and the next folder gets its turn.
        if (auto loaded = CStringModule::LoadLibrary(path)) {
            // A later successful call frees the earlier library here, so g_stringModule is
            // redirected straight afterwards and no other pointer to the old module may be kept.
            library = std::move(loaded);
            g_stringModule = library.get();
            return;
        }
    }
    g_stringModule = &CStringModule::Own();
}
