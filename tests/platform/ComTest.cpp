// The COM-style layer: GUID text, automation strings, class creation.
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Checks GUID text in both directions, the counted length of automation strings, and the order in
// which CoCreateInstance refuses or delegates. This class id serves as the sample for the text
// test and as the key under which the creation test registers and revokes a factory.
constexpr GUID kClass = {0x0006F03A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

TEST(ComTest, GuidText) {
    EXPECT_EQ(GuidToString(kClass), "{0006F03A-0000-0000-C000-000000000046}");
    GUID parsed{};
    // Parsing accepts lower-case digits although formatting writes upper-case ones.
    ASSERT_TRUE(GuidFromString("{0006f03a-0000-0000-c000-000000000046}", parsed));
    EXPECT_EQ(parsed, kClass);
    // Refused are empty text, missing braces, a last group one digit short, and a character after
    // the closing brace.
    for (const char* bad :
         {"", "0006F03A-0000-0000-C000-000000000046", "{0006F03A-0000-0000-C000-00000000004}",
          "{0006F03A-0000-0000-C000-000000000046}x"}) {
        EXPECT_FALSE(GuidFromString(bad, parsed)) << bad;
    }
}

TEST(ComTest, AutomationStringsCountTheirLength) {
    // Passed as a plain pointer, the text ends at its embedded zero and counts 2; the view below
    // carries its length, so all 4 units are kept, with a terminator after them that is not
    // counted.
    BSTR text = SysAllocString(u"ab\0c");
    EXPECT_EQ(SysStringLen(text), 2u);
    SysFreeString(text);
    text = SysAllocString(std::u16string_view(u"ab\0c", 4));
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(text[4], u'\0');
    SysFreeString(text);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    CVariantHolder held(MakeStringVariant(u"MAPI"));
    EXPECT_EQ(held.Get().vt, VT_BSTR);
    EXPECT_EQ(MakeMissingVariant().scode, DISP_E_PARAMNOTFOUND);
}

TEST(ComTest, CreationNeedsInitialisationAndARegisteredClass) {
    void* object = nullptr;
    // This result needs COM to be uninitialised still, and shows that this is checked before the
    // class is looked up.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    // S_FALSE is also a success that has to be balanced, hence the two CoUninitialize calls at the
    // end.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    int made = 0;
    RegisterClassFactory(kClass, [&](const IID&, void** out) {
        ++made;
        *out = nullptr;
        return E_OUTOFMEMORY;
    });
    // The factory's own error comes back unchanged, and the count shows that it ran exactly once.
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              E_OUTOFMEMORY);
    EXPECT_EQ(made, 1);
    RevokeClassFactory(kClass);
    EXPECT_EQ(CoCreateInstance(kClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
    CoUninitialize();
    CoUninitialize();
}

} // namespace
} // namespace platform
