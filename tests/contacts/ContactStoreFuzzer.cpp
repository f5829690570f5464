// Fuzzes the contact store loader: any file loads, and what it loads saves and
// loads back as the same records.
#include "FuzzFile.h"
#include "contacts/Contacts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace contacts;
    const std::string& path = testing::FuzzFilePath("Contacts.pcd");
    testing::WriteFuzzFile(path, data, size);
    CContactList loaded;
    if (!loaded.Load(path) || !loaded.Save(path)) {
        __builtin_trap();
    }
    CContactList reloaded;
    if (!reloaded.Load(path) || reloaded.Size() != loaded.Size()) {
        __builtin_trap();
    }
    for (int i = 0; i < loaded.Size(); ++i) {
        if (!(*loaded.At(i) == *reloaded.At(i))) {
            __builtin_trap();
        }
    }
    return 0;
}
