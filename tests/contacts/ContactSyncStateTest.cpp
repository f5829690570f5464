// The sync job with what both sides held after the last run: one-sided
// changes, conflicts under each policy, deletions on either side, and a
// state that is missing, damaged or kept for another device.
#include "FakeContactDevice.h"
#include "MemoryContactSource.h"
#include "TempFolder.h"
#include "YesPrompt.h"
#include "contacts/Contacts.h"

#include <functional>
#include <gtest/gtest.h>

namespace contacts {
namespace {

using testing::CMemoryContactSource;
using testing::FakeDevice;
using testing::kFakeLogPath;
using testing::kFakeStorePath;
using testing::kFakeWordPath;
using testing::TempFolder;
using testing::YesPrompt;
// Runs the sync job between an in-memory device and an in-memory contact source and compares what
// both hold afterwards. The fixture's first run leaves two matching contacts and a stored state;
// the tests then change one or both sides or the state, run again under a chosen policy and check
// records, counts and state. Device edits go through a scratch file, because the fake device keeps
// its store as file bytes, while desktop edits touch the source's items directly. The last test
// works on the state text alone, without a sync.
constexpr int kEmail = 9;
constexpr int kTitle = 12;

const char* PolicyName(int policy) {
    return policy == ConflictNotSync ? "notsync" : policy == ConflictReplacePC ? "rePC" : "rePDA";
}

// Each run gets a new job, while the device and the source with its stored states live on in the
// fixture. What a later run knows of an earlier one therefore comes from those two and not from
// the job.
class ContactSyncStateTest : public ::testing::Test {
protected:
    // Jane and Max on both sides after a first run.
    void SetUp() override {
        SetContactCodePage(1252);
        // Only the desktop is filled by hand; the run below carries both contacts to the empty
        // device and stores the state that later runs compare with.
        m_source.AddContact("Jane").record.Field(kEmail).SetText("jane@old.example");
        m_source.AddContact("Max").record.Field(kEmail).SetText("max@old.example");
        ASSERT_EQ(Run(ConflictNotSync), SyncResultOK) << m_sync->Failure();
    }

    // The job stays in m_sync after the run, so a test can read its counts, warnings and failure
    // text until the next call replaces it.
    int Run(int policy) {
        m_sync = std::make_unique<CContactSync>(m_prompt);
        m_sync->SetTempFolder(m_temp.Path().string() + "/");
        m_sync->Run(policy, m_device, m_source);
        return m_sync->Result();
    }

    // Decodes the store bytes into a separate list, so edits to that list reach the device only
    // when SetStore writes them back.
    std::unique_ptr<CContactList> DeviceList() { return m_device.Store(m_temp.File("check.pcd")); }
    // Changes the device's store as the device program would.
    void EditDevice(const std::function<void(CContactList&)>& edit) {
        auto list = DeviceList();
        edit(*list);
        m_device.SetStore(*list, m_temp.File("check.pcd"));
    }
    // The key must be in the store, as the position found goes straight into At. No log entry is
    // written, for this is a change and not a deletion.
    void SetOnDevice(const std::string& key, int field, const std::string& text) {
        EditDevice(
            [&](CContactList& list) { list.At(list.FindByKey(key))->Field(field).SetText(text); });
    }
    // Deletes the contact on the device and logs it, as the device program does.
    void DeleteOnDevice(const std::string& key) {
        std::string identifier;
        EditDevice([&](CContactList& list) {
            // Read before the removal, since the log entry needs the identifier and the record is
            // gone afterwards.
            identifier = list.At(list.FindByKey(key))->Identifier();
            list.RemoveAt(list.FindByKey(key));
        });
        // A log record is 257 bytes, the text filled up with zeros: an identifier of 20 characters
        // is followed by 237 of them. The identifier must not be longer than 257, or the
        // subtraction would wrap around.
        m_device.files[kFakeLogPath] += identifier + std::string(257 - identifier.size(), '\0');
    }
    // The list is kept in m_deviceList because the returned pointer leads to one of its records.
    // The next call replaces the list, so a pointer from an earlier call must not be used after
    // it.
    const CContactRecord* OnDevice(const std::string& key) {
        m_deviceList = DeviceList();
        const int position = m_deviceList->FindByKey(key);
        return position < 0 ? nullptr : m_deviceList->At(position);
    }

    // The pointer leads to the item itself, so a test edits the desktop through it. Fetch it anew
    // after a run or a deletion, as both may change the items.
    testing::MemoryItem* OnDesktop(const std::string& key) {
        for (auto& item : m_source.items) {
            if (item.record.Key() == key) {
                return &item;
            }
        }
        return nullptr;
    }
    // Nothing is logged here, unlike on the device: the deletion shows only in that the item is
    // absent while the stored state still knows it.
    void DeleteOnDesktop(const std::string& key) {
        std::erase_if(m_source.items, [&](const auto& item) { return item.record.Key() == key; });
    }

    TempFolder m_temp;
    YesPrompt m_prompt;
    FakeDevice m_device;
    CMemoryContactSource m_source;
    std::unique_ptr<CContactSync> m_sync;
    std::unique_ptr<CContactList> m_deviceList;
};

TEST_F(ContactSyncStateTest, AChangeOnOneSideWinsUnderEveryPolicy) {
    const std::string before = m_device.files[kFakeStorePath];
    const auto desktopBefore = m_source.items;
    for (const int policy : {ConflictNotSync, ConflictReplacePC, ConflictReplacePDA}) {
        for (const bool onDevice : {true, false}) {
            SCOPED_TRACE(std::string(PolicyName(policy)) + (onDevice ? " device" : " desktop"));
            // Each pass starts from the same store and items. With the states cleared, the next
            // run is a first one again and stores a state for just these contents, whatever the
            // pass before left.
            m_device.files[kFakeStorePath] = before;
            m_source.items = desktopBefore;
            m_source.syncStates.clear();
            ASSERT_EQ(Run(ConflictNotSync), SyncResultOK);
            if (onDevice) {
                SetOnDevice("Jane", kEmail, "jane@device.example");
            } else {
                OnDesktop("Jane")->record.Field(kEmail).SetText("jane@desktop.example");
            }
            const std::string changed = onDevice ? "jane@device.example" : "jane@desktop.example";
            // The policy must not matter here. An email changed only on the desktop wins even
            // under ConflictReplacePC, which in a real conflict takes the device's value.
            ASSERT_EQ(Run(policy), SyncResultOK) << m_sync->Failure();
            EXPECT_EQ(OnDevice("Jane")->Field(kEmail).Text(), changed);
            EXPECT_EQ(OnDesktop("Jane")->record.Field(kEmail).Text(), changed);
            EXPECT_EQ(OnDevice("Max")->Field(kEmail).Text(), "max@old.example");
            EXPECT_EQ(OnDesktop("Max")->record.Field(kEmail).Text(), "max@old.example");
            const SyncCounts& counts = m_sync->Counts();
            // The side that receives the change is the one counted: an edit on the device gives
            // desktopUpdated 1 and deviceUpdated 0.
            EXPECT_EQ(counts.desktopUpdated, onDevice ? 1 : 0);
            EXPECT_EQ(counts.deviceUpdated, onDevice ? 0 : 1);
        }
    }
}

TEST_F(ContactSyncStateTest, ThePolicyDecidesAChangeOnBothSides) {
    // The titles expected for Jane on each side: ConflictNotSync leaves them different,
    // ConflictReplacePC takes the device's title to the desktop, and ConflictReplacePDA takes the
    // desktop's to the device.
    const struct {
        int policy;
        const char* onDevice;
        const char* onDesktop;
    } cases[] = {
        {ConflictNotSync, "Device title", "Desktop title"},
        {ConflictReplacePC, "Device title", "Device title"},
        {ConflictReplacePDA, "Desktop title", "Desktop title"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(PolicyName(test.policy));
        // Both sides are made new before SetUp is called again; otherwise it would add Jane and
        // Max to a source that already has them.
        m_source = CMemoryContactSource();
        m_device = FakeDevice();
        SetUp();
        SetOnDevice("Jane", kTitle, "Device title");
        OnDesktop("Jane")->record.Field(kTitle).SetText("Desktop title");
        // Changes to different contacts are no conflict.
        SetOnDevice("Max", kTitle, "Max on the device");
        ASSERT_EQ(Run(test.policy), SyncResultOK) << m_sync->Failure();
        EXPECT_EQ(OnDevice("Jane")->Field(kTitle).Text(), test.onDevice);
        EXPECT_EQ(OnDesktop("Jane")->record.Field(kTitle).Text(), test.onDesktop);
        // Max changed on the device alone, so his title crosses even under ConflictReplacePDA,
        // which settles Jane's conflict the other way.
        EXPECT_EQ(OnDesktop("Max")->record.Field(kTitle).Text(), "Max on the device");
    }
}

TEST_F(ContactSyncStateTest, DeletionsGoAcrossUnlessTheOtherSideChanged) {
    // A change beats a deletion: comesBack is true in just the rows where changeOtherSide is. The
    // policy is no part of a row because the outcome must be the same under all three.
    const struct {
        const char* name;
        bool deleteOnDevice;
        bool changeOtherSide;
        bool comesBack;
    } cases[] = {
        {"deleted on the desktop", false, false, false},
        {"deleted on the desktop, changed on the device", false, true, true},
        {"deleted on the device", true, false, false},
        {"deleted on the device, changed on the desktop", true, true, true},
    };
    for (const auto& test : cases) {
        for (const int policy : {ConflictNotSync, ConflictReplacePC, ConflictReplacePDA}) {
            SCOPED_TRACE(std::string(test.name) + " " + PolicyName(policy));
            m_source = CMemoryContactSource();
            m_device = FakeDevice();
            SetUp();
            if (test.deleteOnDevice) {
                DeleteOnDevice("Jane");
                if (test.changeOtherSide) {
                    OnDesktop("Jane")->record.Field(kTitle).SetText("Desktop title");
                }
            } else {
                DeleteOnDesktop("Jane");
                if (test.changeOtherSide) {
                    SetOnDevice("Jane", kTitle, "Device title");
                }
            }
            ASSERT_EQ(Run(policy), SyncResultOK) << m_sync->Failure();
            EXPECT_EQ(OnDevice("Jane") != nullptr, test.comesBack);
            EXPECT_EQ(OnDesktop("Jane") != nullptr, test.comesBack);
            if (test.comesBack) {
                // The title that survives is from the side that did not delete, so after a
                // deletion on the device it is the desktop's.
                const char* title = test.deleteOnDevice ? "Desktop title" : "Device title";
                EXPECT_EQ(OnDevice("Jane")->Field(kTitle).Text(), title);
                EXPECT_EQ(OnDesktop("Jane")->record.Field(kTitle).Text(), title);
            }
            EXPECT_EQ(m_device.files[kFakeLogPath], ""); // the entry was used
            EXPECT_NE(OnDevice("Max"), nullptr);
            EXPECT_NE(OnDesktop("Max"), nullptr);
            const SyncCounts& counts = m_sync->Counts();
            // A deletion is counted on the side it is carried to: Jane deleted on the desktop and
            // unchanged on the device gives deviceDeleted 1 and desktopDeleted 0. If she comes
            // back, both are 0.
            EXPECT_EQ(counts.deviceDeleted, !test.deleteOnDevice && !test.comesBack ? 1 : 0);
            EXPECT_EQ(counts.desktopDeleted, test.deleteOnDevice && !test.comesBack ? 1 : 0);

            // And the run after changes nothing more.
            const std::string store = m_device.files[kFakeStorePath];
            const std::size_t items = m_source.items.size();
            // Cleared so that the loop below sees the second run's calls only. Reading is allowed;
            // calls that begin with Write, Delete or Create are not.
            m_source.calls.clear();
            ASSERT_EQ(Run(policy), SyncResultOK);
            EXPECT_EQ(m_device.files[kFakeStorePath], store);
            EXPECT_EQ(m_source.items.size(), items);
            for (const std::string& call : m_source.calls) {
                EXPECT_FALSE(call.starts_with("Write") || call.starts_with("Delete") ||
                             call.starts_with("Create"))
                    << call;
            }
        }
    }
}

// Without a usable state the run merges as the first one did: the policy
// decides every contact, and nothing is deleted for having gone from one side.
TEST_F(ContactSyncStateTest, AMissingOrDamagedStateMergesAsTheFirstRunAndNeverDeletes) {
    ASSERT_EQ(m_source.syncStates.size(), 1u);
    const std::string word = m_source.syncStates.begin()->first;
    const std::string state = m_source.syncStates.begin()->second;
    // The field warned tells whether the run must report damage. A state that is absent or stored
    // under another word counts as none and gives no warning, while text that cannot be read, even
    // an empty one, gives one.
    const struct {
        const char* name;
        std::function<void()> spoil;
        bool warned;
    } cases[] = {
        {"missing", [&] { m_source.syncStates.clear(); }, false},
        {"cut short", [&] { m_source.syncStates[word] = state.substr(0, state.size() / 2); }, true},
        {"a digest changed",
         [&] {
             std::string changed = state;
             // Flips the lowest bit of the third character after the first line break. The length
             // stays the same, so only a check of the contents can notice it.
             changed[changed.find('\n') + 3] ^= 1;
             m_source.syncStates[word] = changed;
         },
         true},
        {"empty", [&] { m_source.syncStates[word] = ""; }, true},
        {"another device's",
         [&] {
             m_source.syncStates = {{"0123456789abcdef0123456789abcdef", state}};
         },
         false},
    };
    const std::string store = m_device.files[kFakeStorePath];
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The store and state are put back for each case, but the desktop is not: the run before
        // has restored Jane, so she can be deleted again, and has set Max back to the device's
        // email.
        m_device.files[kFakeStorePath] = store;
        m_source.syncStates = {{word, state}};
        DeleteOnDesktop("Jane");
        test.spoil();
        OnDesktop("Max")->record.Field(kEmail).SetText("max@desktop.example");
        ASSERT_EQ(Run(ConflictReplacePC), SyncResultOK) << m_sync->Failure();
        ASSERT_NE(OnDevice("Jane"), nullptr);
        ASSERT_NE(OnDesktop("Jane"), nullptr); // stored on the desktop again
        // This tells a merge from a normal run: with a usable state, Max's change on the desktop
        // alone would have won, but without one ConflictReplacePC lets the device's old email win.
        EXPECT_EQ(OnDesktop("Max")->record.Field(kEmail).Text(), "max@old.example");
        EXPECT_EQ(m_sync->Warnings().size(), test.warned ? 1u : 0u);
        if (test.warned) {
            EXPECT_NE(m_sync->Warnings()[0].find("damaged"), std::string::npos);
        }
        // The run keeps a sound state for the next one.
        CSyncState kept;
        // Had the run stored nothing under this word, the lookup would give an empty text, which
        // Parse refuses. The two entries are Jane's and Max's.
        EXPECT_TRUE(kept.Parse(m_source.syncStates[word]));
        EXPECT_EQ(kept.Size(), 2u);
    }
}

TEST_F(ContactSyncStateTest, TheDeviceGetsAWordOnceAndTheStateIsKeptByIt) {
    const std::string word = m_device.files[kFakeWordPath];
    ASSERT_EQ(word.size(), 33u);
    // The first 32 of the file's 33 bytes are the key under which the source keeps the state.
    ASSERT_TRUE(m_source.syncStates.contains(word.substr(0, 32)));
    const std::string state = m_source.syncStates.begin()->second;
    const std::string store = m_device.files[kFakeStorePath];
    m_device.calls.clear();
    ASSERT_EQ(Run(ConflictReplacePDA), SyncResultOK);
    EXPECT_EQ(m_device.files[kFakeWordPath], word);
    EXPECT_EQ(std::count(m_device.calls.begin(), m_device.calls.end(), "put " + kFakeWordPath), 0);
    EXPECT_EQ(m_device.files[kFakeStorePath], store);
    EXPECT_EQ(m_source.syncStates.size(), 1u);
    EXPECT_EQ(m_source.syncStates.begin()->second, state);
}

TEST_F(ContactSyncStateTest, AStateIsWrittenOnlyWhenBothSidesHoldIt) {
    const std::string state = m_source.syncStates.begin()->second;
    OnDesktop("Jane")->record.Field(kEmail).SetText("jane@desktop.example");
    m_device.failUpload = "\\My Flash Disk\\PIM\\Contacts.pcd.new";
    EXPECT_EQ(Run(ConflictNotSync), SyncResultFailed);
    // The earlier state must stay. If the new email were already recorded, the next run could take
    // the device's old email for a change and carry it back to the desktop.
    EXPECT_EQ(m_source.syncStates.begin()->second, state);
    m_device.failUpload.clear();
    ASSERT_EQ(Run(ConflictNotSync), SyncResultOK);
    EXPECT_EQ(OnDevice("Jane")->Field(kEmail).Text(), "jane@desktop.example");
    EXPECT_NE(m_source.syncStates.begin()->second, state);
}

TEST(SyncStateTextTest, IdentifiersOfAnyBytesGoThereAndBack) {
    CSyncState state;
    state.Set("plain-id", {"plain-id", 1, 2});
    // The length 11 takes in the literal's closing zero, so the identifier holds a space, a
    // percent sign, an equals sign, a byte above 127, a line break and a zero.
    state.Set(std::string("sp ace%=\xFF\n", 11), {"", 3, 4});
    state.Set("desktop", {"other device id", 5, 6});
    // An empty desktop identifier is not stored, so four calls leave three entries.
    state.Set("", {"no desktop item", 7, 8});
    EXPECT_EQ(state.Size(), 3u);
    const std::string text = state.Serialize();
    CSyncState back;
    ASSERT_TRUE(back.Parse(text));
    EXPECT_EQ(back.Serialize(), text);
    ASSERT_NE(back.FindByDesktop(std::string("sp ace%=\xFF\n", 11)), nullptr);
    // An entry's first number is the device's digest and its second the desktop's: 3 comes from
    // the pair 3 and 4, and the 6 below from 5 and 6.
    EXPECT_EQ(back.FindByDesktop(std::string("sp ace%=\xFF\n", 11))->deviceDigest, 3u);
    std::string desktop;
    const SyncStateEntry* entry = back.FindByDevice("other device id", desktop);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(desktop, "desktop");
    EXPECT_EQ(entry->desktopDigest, 6u);
    // An empty device identifier matches nothing, although the second entry holds one.
    EXPECT_EQ(back.FindByDevice("", desktop), nullptr);
    // Each shorter prefix must be refused, from the empty text up to the one that lacks just the
    // last character.
    for (std::size_t cut = 0; cut < text.size(); ++cut) {
        EXPECT_FALSE(back.Parse(text.substr(0, cut))) << cut;
    }
}

} // namespace
} // namespace contacts
