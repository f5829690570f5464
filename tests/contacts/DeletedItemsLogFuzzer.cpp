// Fuzzes the deleted-items log loader: what it loads saves and loads back unchanged.
#include "FuzzFile.h"
#include "contacts/Contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace contacts;
    const std::string& path = testing::FuzzFilePath("ConDeletedItems.dat");
    testing::WriteFuzzFile(path, data, size);
    CDeletedItemsLog loaded;
    loaded.Load(path);
    if (loaded.Entries().size() != size / CDeletedItemsLog::kRecordSize) {
        __builtin_trap();
    }
    loaded.Save(path);
    CDeletedItemsLog reloaded;
    reloaded.Load(path);
    if (reloaded.Entries() != loaded.Entries()) {
        __builtin_trap();
    }
    return 0;
}
