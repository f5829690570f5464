// The handle table: a cap on the files one session holds open, and every file of
// a session (its handles and its transfers) closed when the session ends.
#include "ServiceFixture.h"

#include <algorithm>
#include <set>

namespace simtest {
namespace {

// Fills the service's handle table through real requests and compares what the service answers
// with the number of descriptors the process holds. Each test takes that number first, opens
// handles until one is refused, and then frees them by a close request, by the end of the session
// or by destroying the service. The descriptor count shows leaks that the answers alone would
// hide.
constexpr DWORD kGenericRead = 0x80000000;
constexpr DWORD kOpenExisting = 3;
constexpr char kFile[] = "\\My Flash Disk\\a.txt";

class HandleTableTest : public ServiceTest {
protected:
    // Created before a test takes its first descriptor count, and needed because Open asks for an
    // existing file.
    HandleTableTest() { WriteFile(flash / "a.txt", "contents"); }

    Answer Open() {
        return Ask(Request(dtp::DTP_CreateFile)
                       .Word(kGenericRead)
                       .Word(0)
                       .Word(kOpenExisting)
                       .Word(0)
                       .Text(kFile));
    }
    Answer OnHandle(BYTE type, DWORD handle, DWORD value = 0) {
        return Ask(Request(type).Word(handle).Word(value));
    }
    // Opens handles until the device refuses one; returns those it gave.
    std::vector<DWORD> OpenAll() {
        std::vector<DWORD> handles;
        // The limit of 1000 ends the loop even if no open is refused, so a missing cap shows up as
        // a wrong size. The open that is refused is part of the run, but its value is not kept.
        for (Answer answer = Open(); answer.param == 0 && handles.size() < 1000; answer = Open()) {
            handles.push_back(answer.value);
        }
        return handles;
    }
};

TEST_F(HandleTableTest, ASessionHoldsAtMost64HandlesAndAClosedOneMakesRoom) {
    const std::size_t before = OpenDescriptors();
    const std::vector<DWORD> handles = OpenAll();
    ASSERT_EQ(handles.size(), 64u);
    // A set drops duplicates, so 64 entries mean that no two open files share a handle.
    EXPECT_EQ(std::set<DWORD>(handles.begin(), handles.end()).size(), 64u);
    EXPECT_EQ(OpenDescriptors(), before + 64);

    const Answer refused = Open();
    EXPECT_EQ(refused.param, dtp::DTP_RESULT_CreateFileFailure);
    EXPECT_EQ(refused.value, 0xFFFFFFFFu);
    // A refused open must not leave its file open behind the failure code.
    EXPECT_EQ(OpenDescriptors(), before + 64);

    EXPECT_EQ(OnHandle(dtp::DTP_CloseHandle, handles[10]).param, dtp::DTP_RESULT_Success);
    // Closing the same handle again must fail, not close some other file.
    EXPECT_EQ(OnHandle(dtp::DTP_CloseHandle, handles[10]).param,
              dtp::DTP_RESULT_CloseHandleFailure);
    const Answer reopened = Open();
    EXPECT_EQ(reopened.param, dtp::DTP_RESULT_Success);
    // The freed slot may be used again but not its number, so a stale handle cannot reach the
    // newly opened file.
    EXPECT_EQ(std::count(handles.begin(), handles.end(), reopened.value), 0);
}

TEST_F(HandleTableTest, EndOfTheSessionClosesItsHandlesAndTransfers) {
    for (const BYTE sessionEnd : {dtp::DTP_Connect, dtp::DTP_Disconnect}) {
        SCOPED_TRACE(static_cast<int>(sessionEnd));
        const std::size_t before = OpenDescriptors();
        const std::vector<DWORD> handles = OpenAll();
        ASSERT_EQ(handles.size(), 64u);
        ASSERT_TRUE(Ask(Request(dtp::DTP_Upload)
                            .Word(10)
                            .Bytes({1, 0, 1, 0})
                            .Text("\\My Flash Disk\\up.bin"))
                        .param == dtp::DTP_RESULT_Success);
        ASSERT_TRUE(Ask(Request(dtp::DTP_Download).Text(kFile)).HasData());
        // 64 handles, one upload and one download: transfers hold files of their own and are
        // accepted even when the handle table is full.
        EXPECT_EQ(OpenDescriptors(), before + 66);

        EXPECT_EQ(Ask(Request(sessionEnd)).param, dtp::DTP_RESULT_Success);
        EXPECT_EQ(OpenDescriptors(), before);
        // The handles of the session before mean nothing in the new one.
        EXPECT_EQ(OnHandle(dtp::DTP_ReadFile, handles.front(), 4).param,
                  dtp::DTP_RESULT_ReadFileFailure);
        EXPECT_EQ(OnHandle(dtp::DTP_CloseHandle, handles.back()).param,
                  dtp::DTP_RESULT_CloseHandleFailure);
        // Without a connection an upload chunk is answered with a failure, whereas the download
        // chunk below gets no answer at all, which is why that one goes through Exchange.
        EXPECT_EQ(Ask(Request(dtp::DTP_UploadChunk).Word(0).Word(1).Bytes({'x'})).param,
                  dtp::DTP_RESULT_NoConnection);
        EXPECT_TRUE(Exchange(Request(dtp::DTP_DownloadChunk).Word(0).Word(0)).empty());
        // The new session has the whole table to itself.
        const std::vector<DWORD> next = OpenAll();
        EXPECT_EQ(next.size(), 64u);
        // Handle numbers go on rising across sessions, so an old handle cannot match one of the
        // new session.
        EXPECT_GT(next.front(), handles.back());
        // Closes the 64 handles just opened, so that the next round starts from a clean count and
        // an empty table.
        ASSERT_EQ(Ask(Request(dtp::DTP_Connect)).param, dtp::DTP_RESULT_Success);
    }
}

TEST_F(HandleTableTest, TheServiceClosesWhatItHoldsWhenItGoes) {
    const std::size_t before = OpenDescriptors();
    ASSERT_EQ(OpenAll().size(), 64u);
    ASSERT_TRUE(Ask(Request(dtp::DTP_Download).Text(kFile)).HasData());
    // Destroying the service, with no session end sent, must release its files too. The fixture's
    // destructor resets the pointer again, which does nothing.
    service.reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
} // namespace simtest
