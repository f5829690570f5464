// How long the merge, and the loading and saving of the contact store, take for
// large address books.
#include "MemoryContactSource.h"
#include "TempFolder.h"
#include "contacts/Contacts.h"

#include <benchmark/benchmark.h>
#include <cstdio>

namespace contacts {
namespace {

using testing::CMemoryContactSource;

// Answers at once in place of a person, so that a merge never waits for input and a new PC is
// accepted.
class SilentPrompt : public IContactPrompt {
public:
    bool AskContinueWithNewPc() override { return true; }
    void ReportDesktopUnavailable() override {}
};

// Scatters the keys: 1 gives "Contact 0007919", 2 gives "Contact 0015838", and 127 wraps round to
// "Contact 0005710". The multiplier and the modulus share no factor, so numbers below 1,000,003
// get distinct keys. The product must fit an int, which holds up to number 271,181; the largest
// used here is 199,990.
std::string KeyOf(int number) {
    char key[32];
    std::snprintf(key, sizeof key, "Contact %07d", (number * 7919) % 1'000'003);
    return key;
}

// The fields depend on number alone, so two calls with the same number and identifier build equal
// records, and a test side differs only where it is changed afterwards. Dates run from 30,000 to
// 39,999 and then repeat.
std::unique_ptr<CContactRecord> MakeRecord(int number, const std::string& identifier) {
    auto record = std::make_unique<CContactRecord>();
    record->SetIdentifier(identifier);
    record->Field(0).SetText(KeyOf(number));
    record->Field(7).SetText("+49 30 " + std::to_string(1'000'000 + number));
    record->Field(9).SetText("contact" + std::to_string(number) + "@example.org");
    record->Field(DATE_FIELD).SetDate(30'000.0 + number % 10'000);
    return record;
}

// count device records and count desktop items; nine in ten pair by key, the
// rest are new on their side.
void BM_Merge(benchmark::State& state) {
    SetContactCodePage(1252);
    const auto count = static_cast<int>(state.range(0));
    const int policy = static_cast<int>(state.range(1));
    for (auto _ : state) {
        // Both sides are built afresh in each iteration with the clock stopped, so that only the
        // merge and reading the result's size are timed.
        state.PauseTiming();
        SilentPrompt prompt;
        CContactSync sync(prompt);
        CMemoryContactSource source;
        source.logCalls = false;
        source.items.reserve(static_cast<std::size_t>(count) * 2);
        for (int i = 0; i < count; ++i) {
            // With count 10,000, i = 20 puts number 10,020 on the device, which the desktop lacks,
            // and leaves desktop contact 20 without a partner; i = 21 is on both sides.
            const int deviceNumber = i % 10 == 0 ? count + i : i;
            sync.DeviceList().Add(
                MakeRecord(deviceNumber, source.folderIdentifier + KeyOf(deviceNumber)));
            testing::MemoryItem item;
            item.record = *MakeRecord(i, source.folderIdentifier + KeyOf(i));
            // Every desktop phone number differs from the device's, so no pair is already equal.
            item.record.Field(7).SetText("changed");
            source.items.push_back(std::move(item));
        }
        sync.SetPolicy(policy);
        state.ResumeTiming();
        if (!sync.MergeContacts(source)) {
            state.SkipWithError("merge failed");
        }
        benchmark::DoNotOptimize(sync.ResultList().Size());
    }
}
// The fixed count keeps the library from repeating the costly untimed setup until it has gathered
// enough measured time.
BENCHMARK(BM_Merge)
    ->ArgsProduct({{10'000, 100'000}, {ConflictNotSync, ConflictReplacePC, ConflictReplacePDA}})
    ->ArgNames({"records", "policy"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same with the state of an earlier run: one contact in ten changed on
// the device, one in twenty on the desktop, one in twenty on both. The state
// is read and the new one made inside the timing.
void BM_MergeWithState(benchmark::State& state) {
    SetContactCodePage(1252);
    const auto count = static_cast<int>(state.range(0));
    const std::string word = "0123456789abcdef0123456789abcdef";
    for (auto _ : state) {
        state.PauseTiming();
        SilentPrompt prompt;
        CMemoryContactSource source;
        source.logCalls = false;
        std::string lastState;
        {
            // An untimed first run over equal sides yields the state that the timed run starts
            // from. The source outlives this block, so the second merge meets the same desktop
            // items.
            CContactSync first(prompt);
            for (int i = 0; i < count; ++i) {
                first.DeviceList().Add(MakeRecord(i, source.folderIdentifier + KeyOf(i)));
                testing::MemoryItem item;
                item.record = *MakeRecord(i, source.folderIdentifier + KeyOf(i));
                source.items.push_back(std::move(item));
            }
            first.SetDeviceWord(word);
            first.MergeContacts(source);
            lastState = first.NewState().Serialize();
        }
        CContactSync sync(prompt);
        sync.SetDeviceWord(word);
        // The state is filed under the same word that both runs set as the device word.
        source.syncStates[word] = lastState;
        for (int i = 0; i < count; ++i) {
            auto record = MakeRecord(i, source.folderIdentifier + KeyOf(i));
            // Of contacts 0 to 19, 0 and 10 change on the device only, 15 on the desktop only, and
            // 5 on both.
            if (i % 10 == 0 || i % 20 == 5) {
                record->Field(12).SetText("changed on the device");
            }
            if (i % 10 == 5) {
                // The index relies on the first merge having left item i at position i.
                source.items[static_cast<std::size_t>(i)].record.Field(12).SetText("changed");
            }
            sync.DeviceList().Add(std::move(record));
        }
        sync.SetPolicy(static_cast<int>(state.range(1)));
        state.ResumeTiming();
        if (!sync.MergeContacts(source)) {
            state.SkipWithError("merge failed");
        }
        benchmark::DoNotOptimize(sync.NewState().Size());
    }
}
BENCHMARK(BM_MergeWithState)
    ->ArgsProduct({{100'000}, {ConflictNotSync, ConflictReplacePC, ConflictReplacePDA}})
    ->ArgNames({"records", "policy"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void FillList(CContactList& list, int count) {
    for (int i = 0; i < count; ++i) {
        list.Add(MakeRecord(i, "FOLDER-0123456789-0123456789-0123456789-" + KeyOf(i)));
    }
}

void BM_Save(benchmark::State& state) {
    testing::TempFolder folder;
    CContactList list;
    FillList(list, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!list.Save(folder.File("Contacts.pcd"))) {
            state.SkipWithError("save failed");
        }
    }
}
BENCHMARK(BM_Save)->Arg(100'000)->ArgName("records")->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    testing::TempFolder folder;
    {
        // This list is gone before timing starts; only the file is kept for the loop.
        CContactList list;
        FillList(list, static_cast<int>(state.range(0)));
        list.Save(folder.File("Contacts.pcd"));
    }
    for (auto _ : state) {
        // A new list each time makes every load start from empty; destroying it counts towards the
        // time.
        CContactList list;
        if (!list.Load(folder.File("Contacts.pcd"))) {
            state.SkipWithError("load failed");
        }
        benchmark::DoNotOptimize(list.Size());
    }
}
BENCHMARK(BM_Load)->Arg(100'000)->ArgName("records")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace contacts

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
