// Device paths that try to leave the served folder, through every kind of request
// that takes a path: each is refused with the request's own code, and nothing
// inside or outside the folder changes. Names the device's file system cannot hold
// are refused where they would be made.
#include "ServiceFixture.h"

#include <algorithm>
#include <functional>

namespace simtest {
namespace {

// Sends hostile or unusable paths through a table of request builders and compares a snapshot of
// the whole temporary tree from before with one from after. The table pairs each builder with the
// code its refusal must carry, so one loop covers every path with every request. The fixture
// plants links that lead out of the served folder, one that dangles and one that stays inside. The
// last two tests also check what must still work, so that refusing everything would not pass.
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kGenericWrite = 0x40000000;
constexpr DWORD kCreateAlways = 2;
constexpr char kInsideFile[] = "\\My Flash Disk\\inside.txt";

// One row of the request table. The builder puts the path under test where the request takes it
// and fills the rest with valid values, so that a refusal can only come from that path. The name
// also serves as a key for picking rows.
struct PathRequest {
    const char* name;
    std::function<Request(const std::string&)> build;
    DWORD refused; // the code of a path that is refused
};

Request OneString(BYTE type, const std::string& path) {
    return Request(type).Text(path);
}

Request CreateForWriting(const std::string& path) {
    return Request(dtp::DTP_CreateFile)
        .Word(kGenericWrite)
        .Word(0)
        .Word(kCreateAlways)
        .Word(0)
        .Text(path);
}

Request Upload(const std::string& path) {
    // Four bytes in one chunk, replacing what is there.
    return Request(dtp::DTP_Upload).Word(4).Bytes({1, 0, 1, 0}).Text(path);
}

// Built once, on the first call, and kept to the end of the program, so the reference stays valid.
// Copy and move appear twice, with the tested path once as source and once as target, because each
// side has to be checked.
const std::vector<PathRequest>& PathRequests() {
    using namespace dtp;
    static const std::vector<PathRequest> requests = {
        {"download", [](auto& p) { return OneString(DTP_Download, p); },
         DTP_RESULT_TransmitPathNotExists},
        {"attributes", [](auto& p) { return OneString(DTP_GetFileAttributesEx, p); },
         DTP_RESULT_GetFileAttributesExFailure},
        {"free space", [](auto& p) { return OneString(DTP_GetDiskFreeSpace, p); },
         DTP_RESULT_GetDiskFreeSpaceFailure},
        {"listing", [](auto& p) { return OneString(DTP_EnumAllFiles, p + "\\*.*"); },
         DTP_RESULT_FindFirstFileFailure},
        {"delete file", [](auto& p) { return OneString(DTP_DeleteFile, p); },
         DTP_RESULT_DeleteFileFailure},
        {"delete tree", [](auto& p) { return OneString(DTP_DeleteTree, p); },
         DTP_RESULT_DeleteFileFailure},
        {"remove folder", [](auto& p) { return OneString(DTP_RemoveDirectory, p); },
         DTP_RESULT_DeleteFileFailure},
        {"create folder", [](auto& p) { return OneString(DTP_CreateDirectory, p); },
         DTP_RESULT_CreateDirectoryFailure},
        {"open for writing", CreateForWriting, DTP_RESULT_CreateFileFailure},
        {"open for reading",
         [](auto& p) {
             // The third word, 3, opens only what exists, so unlike the row above this one creates
             // nothing.
             return Request(DTP_CreateFile).Word(kGenericRead).Word(0).Word(3).Word(0).Text(p);
         },
         DTP_RESULT_CreateFileFailure},
        {"upload", Upload, DTP_RESULT_CreateFileFailure},
        {"copy from",
         [](auto& p) { return Request(DTP_CopyFileOverwrite).Text(p).Text(kInsideFile); },
         DTP_RESULT_CopyFileFailure},
        {"copy to",
         [](auto& p) { return Request(DTP_CopyFileOverwrite).Text(kInsideFile).Text(p); },
         DTP_RESULT_CopyFileFailure},
        {"move from", [](auto& p) { return Request(DTP_MoveFile).Text(p).Text(kInsideFile); },
         DTP_RESULT_MoveFileFailure},
        {"move to", [](auto& p) { return Request(DTP_MoveFile).Text(kInsideFile).Text(p); },
         DTP_RESULT_MoveFileFailure},
    };
    return requests;
}

class PathConfinementTest : public ServiceTest {
protected:
    PathConfinementTest() {
        WriteFile(outside / "secret", "secret");
        WriteFile(flash / "inside.txt", "inside");
        // Leads out by a name that looks like an ordinary folder, which no check of the path's
        // text alone can notice.
        fs::create_directory_symlink(outside, flash / "escape");
        fs::create_symlink(outside / "secret", flash / "secret-link");
        // The target does not exist, yet opening the link for writing would create it outside.
        fs::create_symlink(outside / "missing", flash / "dangling");
        // A relative target counts from the folder the link lies in, so this one goes up to the
        // served folder and into the storage beside it.
        fs::create_directory_symlink("../Storage Card", flash / "card");
    }
};

TEST_F(PathConfinementTest, PathsLeadingOutAreRefusedByEveryRequest) {
    // The dotted paths lead to real places: from the flash folder one step up is the served
    // folder, a second is the root, and outside/secret exists there. Others mix slashes, double
    // the separators or change the case of the link's name. The last is a single name of 300
    // characters, beyond the 255 bytes that common Linux file systems allow.
    const std::vector<std::string> hostile = {
        "\\My Flash Disk\\..\\..\\outside\\secret",
        "\\..\\outside\\secret",
        "\\\\My Flash Disk\\\\..\\..\\outside",
        "\\My Flash Disk\\.\\..\\..\\outside\\secret",
        "\\My Flash Disk\\a/..\\..\\..\\outside\\secret",
        "\\My Flash Disk/../../outside/secret",
        "\\My Flash Disk\\escape\\secret",
        "\\My Flash Disk\\ESCAPE\\secret",
        "\\My Flash Disk\\escape\\new",
        "\\My Flash Disk\\escape",
        "\\My Flash Disk\\secret-link",
        "\\My Flash Disk\\" + std::string(300, 'a'),
    };
    // Taken at the root, not at the served folder, so a change in the outside folder shows as
    // well.
    const std::vector<std::string> before = Snapshot(root);
    for (const std::string& path : hostile) {
        for (const PathRequest& request : PathRequests()) {
            SCOPED_TRACE(path + " by " + request.name);
            const Answer answer = Ask(request.build(path));
            EXPECT_FALSE(answer.HasData());
            EXPECT_EQ(answer.param, request.refused);
        }
    }
    // One comparison after the loops is enough: each request was to be refused, so no change may
    // have piled up.
    EXPECT_EQ(Snapshot(root), before);
}

TEST_F(PathConfinementTest, LinkToAMissingFileOutsideIsNeverWrittenThrough) {
    const std::vector<std::string> before = Snapshot(root);
    // The link itself as the target, and a name below it as if it were a folder.
    for (const char* path : {"\\My Flash Disk\\dangling", "\\My Flash Disk\\dangling\\x"}) {
        for (const auto& build : {CreateForWriting, Upload}) {
            SCOPED_TRACE(path);
            // Only some failure is asked for here, not a particular code.
            EXPECT_TRUE(Ask(build(path)).Failed());
        }
        EXPECT_TRUE(Ask(Request(dtp::DTP_CopyFileOverwrite).Text(kInsideFile).Text(path)).Failed());
        EXPECT_TRUE(Ask(Request(dtp::DTP_MoveFile).Text(kInsideFile).Text(path)).Failed());
        EXPECT_TRUE(Ask(OneString(dtp::DTP_CreateDirectory, path)).Failed());
    }
    EXPECT_FALSE(fs::exists(outside / "missing"));
    EXPECT_EQ(Snapshot(root), before);
}

TEST_F(PathConfinementTest, LinksThatStayInsideAreFollowed) {
    const Answer upload = Ask(Upload("\\My Flash Disk\\card\\via-link.bin"));
    EXPECT_EQ(upload.param, dtp::DTP_RESULT_Success);
    // The file must really arrive in the other storage, not in a folder that has taken the link's
    // place.
    EXPECT_TRUE(fs::exists(served / sim::kStorageCard / "via-link.bin"));
    EXPECT_TRUE(Ask(OneString(dtp::DTP_GetFileAttributesEx, "\\My Flash Disk\\card")).HasData());
}

TEST_F(PathConfinementTest, NamesTheDeviceCannotHoldAreRefusedWhereTheyWouldBeMade) {
    // Reserved characters, a control character, a dot or space at the end, and device names. Those
    // count in any case and with any extension: aux.tar.gz is refused for the part before its
    // first dot.
    const std::vector<std::string> refused = {
        "a*b",     "a?b",  "a:b",      "a<b",  "a>b",    "a|b",     "a\"b",
        "tab\tin", "dot.", "space ",   "CON",  "con",    "PRN.txt", "aux.tar.gz",
        "NUL",     "COM1", "com9.log", "LPT1", "Lpt9.x",
    };
    // These must match the names in the request table to the letter. A name that matches no row
    // would simply leave that request untested.
    const std::vector<std::string> makers = {"create folder", "open for writing", "upload",
                                             "copy to", "move to"};
    const std::vector<std::string> before = Snapshot(root);
    for (const std::string& name : refused) {
        for (const PathRequest& request : PathRequests()) {
            // Requests that only look up, read or delete are passed over, because they bring no
            // new name into the folder.
            if (std::find(makers.begin(), makers.end(), request.name) == makers.end()) {
                continue;
            }
            SCOPED_TRACE(name + " by " + request.name);
            const Answer answer = Ask(request.build("\\My Flash Disk\\" + name));
            EXPECT_EQ(answer.param, request.refused);
        }
    }
    EXPECT_EQ(Snapshot(root), before);
    // Near misses that must be accepted: COM10 has two digits, CONSOLE only begins like a device,
    // LPT has no digit, and dots or spaces are harmless when they are not at the end.
    for (const char* name : {"COM10", "CONSOLE.txt", "a.b c", "LPT", ".hidden"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Ask(Upload(std::string("\\My Flash Disk\\") + name)).param,
                  dtp::DTP_RESULT_Success);
    }
    // A folder named with its closing separator, as the page creates category folders.
    EXPECT_EQ(Ask(OneString(dtp::DTP_CreateDirectory, "\\My Flash Disk\\My Videos\\")).param,
              dtp::DTP_RESULT_Success);
    // The separator at the end must not become part of the name or count as an empty one.
    EXPECT_TRUE(fs::is_directory(flash / "My Videos"));
    // A file that is already there keeps its name and can go.
    WriteFile(flash / "odd?name", "odd");
    EXPECT_EQ(Ask(OneString(dtp::DTP_DeleteFile, "\\My Flash Disk\\odd?name")).param,
              dtp::DTP_RESULT_Success);
}

} // namespace
} // namespace simtest
