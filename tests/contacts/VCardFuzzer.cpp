// Fuzzes the vCard reader: a card it reads is written back byte for byte, and a
// card whose fields were set reads again with those fields.
#include "contacts/VCard.h"
#include "contacts/VCardFields.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace contacts;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CVCard card;
    if (!card.Parse(text)) {
        return 0;
    }
    if (card.Serialize() != text) {
        __builtin_trap();
    }
    VCardContact contact = ReadContact(card);
    WriteFieldText(card, 0, "Name, Given");
    WriteFieldText(card, 2, contact.texts[15] + ";x");
    WriteFieldText(card, 7, "+1 555");
    WriteFieldDate(card, 40000.5);
    CVCard reread;
    if (!reread.Parse(card.Serialize())) {
        __builtin_trap();
    }
    contact = ReadContact(reread);
    if (contact.texts[0] != "Name, Given" || contact.texts[7] != "+1 555") {
        __builtin_trap();
    }
    return 0;
}
