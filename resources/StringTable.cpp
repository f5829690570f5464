// The program's own string table, built from StringTable.def.
#include "resources/StringTable.h"

#include "resources/ResourceIds.h"

#include <algorithm>
#include <array>

namespace {

// Expands the .def list into a constant array at compile time and finds texts in it by binary
// search.
constexpr std::array kStrings = {
#define KIVO_STRING(name, id, text) StringEntry{id, text},
#include "resources/StringTable.def"
#undef KIVO_STRING
};

// The search in BuiltinString relies on this order.
static_assert(std::ranges::is_sorted(kStrings, {}, &StringEntry::id),
              "StringTable.def must list its ids in ascending order");

} // namespace

std::span<const StringEntry> BuiltinStrings() {
    return kStrings;
}

const char* BuiltinString(unsigned id) {
    auto it = std::ranges::lower_bound(kStrings, id, {}, &StringEntry::id);
    // For an id in a gap lower_bound stops at the next larger one, hence the comparison.
    return it != kStrings.end() && it->id == id ? it->text : nullptr;
}
