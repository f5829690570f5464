// The protocol trace's file: only a regular file of the user's own, never through a
// symbolic link, never waiting for a FIFO's reader, and readable by the user alone.
#include "link/DtpTrace.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TraceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kivo-trace-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override {
        unsetenv("KIVO_TRACE");
        fs::remove_all(folder);
    }
    std::unique_ptr<dtp::CDtpTrace> TraceTo(const fs::path& path) {
        setenv("KIVO_TRACE", path.c_str(), 1);
        return dtp::CDtpTrace::FromEnvironment();
    }
    static mode_t ModeOf(const fs::path& path) {
        struct stat info {};
        lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }

    fs::path folder;
};

TEST_F(TraceFileTest, NewAndExistingFilesAreTheUsersAlone) {
    const fs::path fresh = folder / "fresh.log";
    ASSERT_NE(TraceTo(fresh), nullptr);
    EXPECT_EQ(ModeOf(fresh), 0600u);

    const fs::path old = folder / "old.log";
    std::ofstream(old) << "kept\n";
    chmod(old.c_str(), 0644);
    {
        auto trace = TraceTo(old);
        ASSERT_NE(trace, nullptr);
        trace->Note("appended");
    }
    EXPECT_EQ(ModeOf(old), 0600u);
    std::ifstream in(old);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "kept");
}

TEST_F(TraceFileTest, LinksAndFifosAreRefusedAtOnce) {
    const fs::path target = folder / "target";
    std::ofstream(target) << "untouched";
    chmod(target.c_str(), 0644);
    const fs::path link = folder / "link.log";
    fs::create_symlink(target, link);
    EXPECT_EQ(TraceTo(link), nullptr);
    EXPECT_EQ(ModeOf(target), 0644u);
    EXPECT_EQ(fs::file_size(target), 9u);

    // Without a reader, a FIFO would block the open, and then every write.
    const fs::path fifo = folder / "fifo.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(TraceTo(fifo), nullptr);

    EXPECT_EQ(TraceTo(folder), nullptr);
}

} // namespace
