// The iconv converter: strict and replacing conversions, a descriptor kept and
// reset across calls, and round trips through the code pages the program uses.
#include "platform/Platform.h"

#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Exercises platform::CharsetConverter in its strict form, which gives nullopt for input it cannot
// convert, and its replacing form, which substitutes text and goes on. An iconv_open defined here
// stands in front of the library's and counts calls in this variable, which the descriptor test
// reads as a difference. The locale tests then check how UserLocale and CodePage::Locale read the
// environment; they change variables of the whole process, so each holds a LocaleEnvironment that
// restores them when it ends.
int g_descriptorsOpened = 0;

} // namespace

// Counts the descriptors the converters open, so that a test can show that
// conversions reuse the one opened on construction.
extern "C" iconv_t iconv_open(const char* to, const char* from) {
    using Open = iconv_t (*)(const char*, const char*);
    // The definition in the test program is found before the C library's, so the real function has
    // to be looked up as the next one in search order; calling iconv_open by name here would
    // recurse without end. Being static, the lookup runs once.
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "iconv_open"));
    ++g_descriptorsOpened;
    return next(to, from);
}

namespace {

using platform::CharsetConverter;
using namespace std::string_literals;

TEST(CharsetConverter, StrictRefusesWhatItCannotConvert) {
    struct Case {
        const char* to;
        const char* from;
        std::string input;
    };
    // Each input fails for a different reason, and strict conversion gives no partial result:
    // "caf" is lost together with the cut-off character after it.
    const Case cases[] = {
        {"CP1252", "UTF-8", "caf\xC3"},                    // ends inside a character
        {"CP1252", "UTF-8", "bad \xFF byte"},              // malformed
        {"CP1252", "UTF-8", "\xE6\x97\xA5"},               // U+65E5, not in the code page
        {"UTF-8", "UTF-16LE", std::string("\x00\xD8", 2)}, // a lone surrogate
        {"CP932", "UTF-8", "\xD0\x96\xC3\xA9"},            // e acute, not in the code page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        EXPECT_EQ(CharsetConverter(c.to, c.from).Convert(c.input), std::nullopt);
    }
    EXPECT_EQ(CharsetConverter("CP1252", "UTF-8").Convert("caf\xC3\xA9"), "caf\xE9");
    // Empty input is a success with an empty result, distinct from the nullopt of a refusal.
    EXPECT_EQ(CharsetConverter("CP1252", "UTF-8").Convert(""), "");
}

TEST(CharsetConverter, ReplacingWritesItsReplacementPerUnit) {
    struct Case {
        const char* to;
        const char* from;
        std::size_t unit;
        const char* replacement;
        std::string input;
        std::string output;
    };
    // The length is passed because the character ends in two zero bytes, at which a plain C string
    // would stop.
    const std::string sun("\xE5\x65\x00\x00", 4); // U+65E5 in UTF-32LE
    // The unit is how many input bytes one replacement stands for. In UTF-32LE the four bytes of
    // U+65E5 give a single "?", while in UTF-8 the stray FF, FE and cut-off C3 are replaced one by
    // one, giving "a##b#". That literal is split before the "b" because a hex escape would
    // otherwise take it as another digit.
    const Case cases[] = {
        {"CP1252", "UTF-32LE", 4, "?", "a\0\0\0"s + sun + "b\0\0\0"s, "a?b"},
        {"UTF-8", "CP1252", 1, "\xEF\xBF\xBD", "x\x81y", "x\xEF\xBF\xBDy"},
        {"UTF-8", "UTF-8", 1, "#",
         "a\xFF\xFE"
         "b\xC3",
         "a##b#"},
        {"UTF-8", "UTF-16LE", 2, "?", std::string("a\0\x00\xD8z\0", 6), "a?z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        EXPECT_EQ(CharsetConverter(c.to, c.from, c.unit, c.replacement).Convert(c.input), c.output);
    }
}

TEST(CharsetConverter, UnknownCharacterSetsAreRefusedOnConstruction) {
    // The two lines cover an unknown source in the strict form and an unknown target in the
    // replacing form.
    EXPECT_THROW(CharsetConverter("UTF-8", "NO-SUCH-CHARSET"), std::invalid_argument);
    EXPECT_THROW(CharsetConverter("NO-SUCH-CHARSET", "UTF-8", 1, "?"), std::invalid_argument);
}

// A stateful target shows that each call starts from the initial shift state,
// also after a call that was refused half-way through a shifted run.
TEST(CharsetConverter, KeepsItsDescriptorAndResetsItForEachCall) {
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC"; // U+65E5 U+672C
    // The counter runs for the whole process and other tests raise it too, so only the difference
    // from this point is meaningful.
    const int openedBefore = g_descriptorsOpened;
    const CharsetConverter converter("ISO-2022-JP", "UTF-8");
    const std::optional<std::string> first = converter.Convert(japanese);
    ASSERT_TRUE(first);
    // ESC $ B switches ISO-2022-JP to two-byte characters and ESC ( B returns it to ASCII. A
    // complete result therefore has to open with the first and close with the second.
    EXPECT_TRUE(first->starts_with("\x1B$B")) << *first;
    EXPECT_TRUE(first->ends_with("\x1B(B")) << *first;
    for (int round = 0; round < 3; ++round) {
        // The FF is met only after both characters were converted, when the descriptor is already
        // in the two-byte state. Were that state kept, the next call would leave out its opening
        // escape and differ from the first result.
        EXPECT_EQ(converter.Convert(japanese + "\xFF"), std::nullopt);
        EXPECT_EQ(converter.Convert(japanese), first);
    }
    EXPECT_EQ(g_descriptorsOpened - openedBefore, 1);
}

TEST(CharsetConverter, CodePagesOfTheProgramRoundTrip) {
    struct Case {
        const char* charset;
        std::string utf8;
    };
    const Case cases[] = {
        {"CP1252", "J\xC3\xBCrgen \xC3\x85sa \xE2\x82\xAC"},
        {"CP1250", "\xC5\x81\xC3\xB3\x64\xC5\xBA \xC4\x8C"},
        {"CP1251", "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},
        {"CP1253", "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"},
        {"CP1254", "\xC4\xB0stanbul \xC5\x9F"},
        {"CP1255", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"CP1256", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
        {"CP1257", "R\xC4\xABga \xC5\xA0"},
        {"CP874", "\xE0\xB8\x81\xE0\xB8\xB2"},
        {"CP932", "\xE6\x97\xA5\xE6\x9C\xAC \xEF\xBD\xB1"},
        {"CP936", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"CP949", "\xED\x95\x9C\xEA\xB5\xAD"},
        {"CP950", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"UTF-16LE", "\xF0\x9F\x8E\xB5 caf\xC3\xA9"},
        {"UTF-32LE", "\xF0\x9F\x8E\xB5 caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.charset);
        const CharsetConverter there(c.charset, "UTF-8");
        const CharsetConverter back("UTF-8", c.charset);
        const std::optional<std::string> converted = there.Convert(c.utf8);
        ASSERT_TRUE(converted);
        // Each sample holds characters outside ASCII, so its converted bytes must differ from the
        // UTF-8. Without this check, converters that merely copied their input would pass the
        // round trip.
        EXPECT_NE(*converted, c.utf8);
        EXPECT_EQ(back.Convert(*converted), c.utf8);
    }
}

// Sets the locale variables for one test and puts the old values back after it.
class LocaleEnvironment {
public:
    // The order matters: saved values are matched to names by position, and the precedence test
    // lists its four values in the same order.
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG"};

    LocaleEnvironment() {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // The value is copied because a later setenv may invalidate the pointer from getenv.
            // An unset variable is kept as nullopt, apart from one set to an empty string, so that
            // each returns as it was.
            m_saved.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~LocaleEnvironment() {
        for (std::size_t i = 0; i < m_saved.size(); ++i) {
            Set(kNames[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
        }
    }
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

    // A null value removes the variable, which is different from setting it to an empty string;
    // the tests need both.
    static void Set(const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    std::vector<std::optional<std::string>> m_saved;
};

TEST(UserLocale, TakesLcAllThenTheCategorysOwnThenLang) {
    struct Case {
        const char* values[4]; // LC_ALL, LC_CTYPE, LC_MESSAGES, LANG
        const char* characterType;
        const char* messages;
    };
    // An empty variable is passed over like an unset one. In the third case LC_ALL is unset and
    // LC_CTYPE empty, so the character type falls through to LANG, ja_JP, while messages stop at
    // their own it_IT. With nothing set the result is an empty string.
    const Case cases[] = {
        {{"de_DE.UTF-8", "fr_FR", "it_IT", "en_GB"}, "de_DE.UTF-8", "de_DE.UTF-8"},
        {{"", "fr_FR", "it_IT", "en_GB"}, "fr_FR", "it_IT"},
        {{nullptr, "", "it_IT", "ja_JP"}, "ja_JP", "it_IT"},
        {{nullptr, nullptr, nullptr, nullptr}, "", ""},
    };
    const LocaleEnvironment environment;
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < 4; ++i) {
            LocaleEnvironment::Set(LocaleEnvironment::kNames[i], c.values[i]);
        }
        EXPECT_EQ(platform::UserLocale(platform::LocaleCategory::CharacterType), c.characterType);
        EXPECT_EQ(platform::UserLocale(platform::LocaleCategory::Messages), c.messages);
    }
}

// The locale's code page is the character set of the character-type locale.
TEST(UserLocale, NamesTheCodePageOfTheCharacterType) {
    const LocaleEnvironment environment;
    for (const char* name : LocaleEnvironment::kNames) {
        LocaleEnvironment::Set(name, nullptr);
    }
    // This is the name glibc gives the ASCII character set of the default C locale.
    EXPECT_EQ(platform::CodePage::Locale().Name(), "ANSI_X3.4-1968");
    // Only the messages category changes here, so the code page must stay as it was until LC_CTYPE
    // is set.
    LocaleEnvironment::Set("LC_MESSAGES", "C.UTF-8");
    EXPECT_EQ(platform::CodePage::Locale().Name(), "ANSI_X3.4-1968");
    LocaleEnvironment::Set("LC_CTYPE", "C.UTF-8");
    EXPECT_EQ(platform::CodePage::Locale().Name(), "UTF-8");
}

} // namespace
