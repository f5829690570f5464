// Texts that the device's code page cannot hold: the device gets the nearest
// it can hold, the vCard keeps its own text, the user is told once, and later
// runs change nothing.
#include "FakeContactDevice.h"
#include "FolderSnapshot.h"
#include "TempFolder.h"
#include "YesPrompt.h"
#include "contacts/Contacts.h"

#include <gtest/gtest.h>

namespace contacts {
namespace {

using testing::FakeDevice;
using testing::FolderSnapshot;
using testing::kFakeStorePath;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;
using testing::YesPrompt;

constexpr int kMobile = 7;
constexpr int kTitle = 12;
constexpr int kCompany = 11;

struct Case {
    unsigned codePage;
    const char* card;
    const char* key;       // what the device gets, in the code page
    int otherField;        // a second field the code page cannot hold
    const char* otherText; // what the device gets for it
};

class CodePageSyncTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        SetContactCodePage(GetParam().codePage);
        WriteBytes((m_vdir.Path() / "card.vcf").string(), GetParam().card);
    }

    std::vector<std::string> Sync(int policy) {
        YesPrompt prompt;
        CContactSync sync(prompt);
        sync.SetTempFolder(m_temp.Path().string() + "/");
        CVdirContactSource source(m_vdir.Path(), CVdirContactSource::CreateFolder::Never);
        EXPECT_TRUE(sync.Run(policy, m_device, source)) << sync.Failure();
        return sync.Warnings();
    }

    std::unique_ptr<CContactList> DeviceList() { return m_device.Store(m_temp.File("check.pcd")); }
    std::map<std::string, std::string> Files() const { return FolderSnapshot(m_vdir.Path()); }

    TempFolder m_vdir;
    TempFolder m_temp;
    FakeDevice m_device;
};

TEST_P(CodePageSyncTest, TheDeviceGetsTheNearestAndTheCardKeepsItsText) {
    const Case& test = GetParam();
    const std::vector<std::string> warnings = Sync(ConflictNotSync);
    auto list = DeviceList();
    ASSERT_EQ(list->Size(), 1);
    EXPECT_EQ(list->At(0)->Key(), test.key);
    EXPECT_EQ(list->At(0)->Field(test.otherField).Text(), test.otherText);
    EXPECT_EQ(ReadBytes((m_vdir.Path() / "card.vcf").string()), test.card);
    // Once for each field, naming the contact and the field.
    ASSERT_EQ(warnings.size(), 2u);
    const std::string name = ContactCodePage().ToUtf8(test.key);
    EXPECT_EQ(warnings[0].find(name + ": code page " + std::to_string(test.codePage)), 0u)
        << warnings[0];
    EXPECT_NE(warnings[0].find("the name as it is"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find(CSyncReport::FieldName(test.otherField)), std::string::npos)
        << warnings[1];

    const std::string store = m_device.files[kFakeStorePath];
    const auto files = Files();
    for (const int policy : {ConflictReplacePC, ConflictReplacePDA, ConflictNotSync}) {
        SCOPED_TRACE(policy);
        EXPECT_TRUE(Sync(policy).empty());
        EXPECT_EQ(m_device.files[kFakeStorePath], store);
        EXPECT_EQ(Files(), files);
    }

    // A change on the device elsewhere reaches the card, which keeps its text.
    list->At(0)->Field(kMobile).SetText("+1 555 0199");
    m_device.SetStore(*list, m_temp.File("check.pcd"));
    EXPECT_TRUE(Sync(ConflictReplacePDA).empty());
    std::string expected = test.card;
    const bool four = expected.find("VERSION:4.0") != std::string::npos;
    expected.replace(expected.find("END:VCARD"), 0,
                     four ? "TEL;TYPE=cell:+1 555 0199\r\n" : "TEL;TYPE=CELL:+1 555 0199\r\n");
    EXPECT_EQ(ReadBytes((m_vdir.Path() / "card.vcf").string()), expected);
    EXPECT_EQ(DeviceList()->At(0)->Key(), test.key);
}

INSTANTIATE_TEST_SUITE_P(
    OutsideTheCodePage, CodePageSyncTest,
    ::testing::Values(
        // An emoji and CJK under a Western code page: nothing is near them.
        Case{1252,
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:mia\r\nFN:Mia \xF0\x9F\x98\x80 Park\r\n"
             "N:Park;Mia;;;\r\nTITLE:\xE5\xB1\xB1\xE7\x94\xB0 Consulting\r\nEND:VCARD\r\n",
             "Mia ? Park", kTitle, "?? Consulting"},
        // Latin letters that a Western code page lacks lose their accents only.
        Case{1252,
             "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:1\r\nFN:\xC5\x81ukasz "
             "Dvo\xC5\x99\xC3\xA1k\r\n"
             "ORG:K\xC5\x91v\xC3\xA1ri Kft.\r\nEND:VCARD\r\n",
             "Lukasz Dvor\xE1k", kCompany, "Kov\xE1ri Kft."},
        // Latin accents under the Chinese code page, which holds some of them.
        Case{936,
             "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:asa\r\nFN:\xC3\x85sa Wei\xC3\x9F\r\n"
             "ORG:Caf\xC3\xA9 M\xC3\xB6ller\r\nEND:VCARD\r\n",
             "Asa Weiss", kCompany, "Caf\xA8\xA6 Moller"}));

TEST(CodePageTest, TheNearestTheCodePageHoldsStandsInForWhatItLacks) {
    const struct {
        unsigned codePage;
        const char* utf8;
        const char* bytes;
    } cases[] = {
        {1252, "\xC5\x90rs \xC5\x81ukasz", "Ors Lukasz"},
        {1252,
         "Stra\xC3\x9F"
         "e \xE2\x80\x93 \xC3\xA9",
         "Stra\xDF"
         "e \x96 \xE9"},
        {1252, "\xC4\xB2sselmeer \xC5\x92uvre", "IJsselmeer \x8Cuvre"},
        {1252, "\xF0\x9F\x98\x80 \xE5\xB1\xB1?", "? ??"},
        {936, "J\xC3\xBCrgen Wei\xC3\x9F \xC3\x85sa", "J\xA8\xB9rgen Weiss Asa"},
        {936, "\xE2\x80\x9Cq\xE2\x80\x9D \xC5\x93", "\xA1\xB0q\xA1\xB1 oe"},
        {1250, "\xC5\x90rs \xC3\x86", "\xD5rs AE"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.utf8);
        EXPECT_EQ(CContactCodePage(test.codePage).FromUtf8(test.utf8), test.bytes);
    }
}

} // namespace
} // namespace contacts
