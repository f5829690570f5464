// Listings cut to the whole entries that fit one packet, with plain and marked
// names counted at their size on the wire.
#include "ServiceFixture.h"

#include <cstring>

namespace simtest {
namespace {

// A directory entry is its 36-byte attribute record and its name as a wire string.
constexpr std::size_t kRecord = 36;
// Entries of names of 221 ASCII characters take 258 bytes each, and 1016 of them
// fill the room of one answer to the byte.
constexpr std::size_t kNameLength = 221;
constexpr std::size_t kFillingEntries = 1016;
static_assert(kFillingEntries * (kRecord + kNameLength + 1) ==
              dtp::DTP_MAX_PACKET - dtp::DTP_BASE_HEADER - 4);

// Names that sort in the order of `index`.
std::string AsciiName(std::size_t index, std::size_t length = kNameLength) {
    std::string name = std::to_string(index);
    return std::string(4 - name.size(), '0') + name + std::string(length - 4, 'n');
}

// A name of `count` characters "é" (U+00E9), which travels in the marked form.
std::string MarkedName(std::size_t count) {
    std::string name;
    for (std::size_t i = 0; i < count; ++i) {
        name += "\xC3\xA9";
    }
    return name;
}

// The wire form of the names above.
std::vector<BYTE> Wire(const std::string& name) {
    if ((name[0] & 0x80) == 0) {
        std::vector<BYTE> wire(name.begin(), name.end());
        wire.push_back(0);
        return wire;
    }
    std::vector<BYTE> wire = {0xFF, 0xFE};
    for (std::size_t i = 0; i < name.size() / 2; ++i) {
        wire.insert(wire.end(), {0xE9, 0x00});
    }
    wire.insert(wire.end(), {0, 0});
    return wire;
}

// The wire names of the entries behind the count word, as they lie in the block.
std::vector<std::vector<BYTE>> EntryNames(const std::vector<BYTE>& block) {
    std::vector<std::vector<BYTE>> names;
    std::size_t at = 4;
    while (at + kRecord < block.size()) {
        const std::size_t start = at + kRecord;
        const bool marked = block[start] == 0xFF && block[start + 1] == 0xFE;
        std::size_t end = start + (marked ? 2 : 0);
        while (end < block.size() && (block[end] != 0 || (marked && block[end + 1] != 0))) {
            end += marked ? 2 : 1;
        }
        end += marked ? 2 : 1;
        names.emplace_back(block.begin() + static_cast<long>(start),
                           block.begin() + static_cast<long>(std::min(end, block.size())));
        at = end;
    }
    return names;
}

struct Cut {
    const char* name;
    std::size_t asciiNames; // of kNameLength characters, sorted first
    std::string last;       // one more name sorted after them, if not empty
    std::size_t listed;
};

class ListingTest : public ServiceTest {};

TEST_F(ListingTest, AnswerIsCutToTheWholeEntriesThatFitOnePacket) {
    const std::vector<Cut> cuts = {
        {"entries filling the packet exactly", kFillingEntries, "", kFillingEntries},
        {"one entry more", kFillingEntries + 1, "", kFillingEntries},
        {"last plain name one byte too long", kFillingEntries - 1,
         std::string(kNameLength + 1, 'z'), kFillingEntries - 1},
        // 36 + 2 + 2 * 109 + 2 = 258 bytes, as a plain entry.
        {"last marked name filling the packet", kFillingEntries - 1, MarkedName(109),
         kFillingEntries},
        {"last marked name two bytes too long", kFillingEntries - 1, MarkedName(110),
         kFillingEntries - 1},
    };
    for (std::size_t c = 0; c < cuts.size(); ++c) {
        const Cut& cut = cuts[c];
        SCOPED_TRACE(cut.name);
        const std::string folderName = "cut" + std::to_string(c);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < cut.asciiNames; ++i) {
            names.push_back(AsciiName(i));
        }
        if (!cut.last.empty()) {
            names.push_back(cut.last);
        }
        for (const std::string& name : names) {
            WriteFile(flash / folderName / name, "");
        }

        const Answer answer =
            Ask(Request(dtp::DTP_EnumFiles).Text("\\My Flash Disk\\" + folderName + "\\*.*"));
        ASSERT_TRUE(answer.HasData());
        ASSERT_GE(answer.block.size(), 4u);
        DWORD count = 0;
        std::memcpy(&count, answer.block.data(), 4);
        EXPECT_EQ(count, cut.listed);
        std::vector<std::vector<BYTE>> expected;
        std::size_t size = 4;
        for (std::size_t i = 0; i < cut.listed; ++i) {
            expected.push_back(Wire(names[i]));
            size += kRecord + expected.back().size();
        }
        EXPECT_EQ(EntryNames(answer.block), expected);
        // The block of an answer is padded to an even length.
        EXPECT_EQ(answer.block.size(), size + (size & 1));
    }
}

} // namespace
} // namespace simtest
