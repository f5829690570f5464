// The program's own string table, looked up by string id.
#pragma once

#include <span>

struct StringEntry {
    unsigned id;
    const char* text;
};

// Every entry of the program's own table, in id order.
std::span<const StringEntry> BuiltinStrings();

// The English text of string id, or nullptr when the table has no such string.
const char* BuiltinString(unsigned id);
