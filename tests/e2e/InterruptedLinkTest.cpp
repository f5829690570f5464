// A kivo killed in the middle of a download leaves the device sending the rest of
// the chunk it had asked for; the next kivo must get past those bytes and work at
// once.
#include "DeviceProcess.h"
#include "KivoRun.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

TEST(InterruptedGet, NextCommandFindsTheLinkReady) {
    // A slow link, so that each interruption falls inside a chunk on its way.
    DeviceProcess device({"--speed", "2000000"});
    ASSERT_TRUE(device.Ready());
    std::ofstream(device.Folder() / "My Flash Disk" / "big.bin", std::ios::binary)
        << std::string(20000000, 'k');
    const fs::path target = device.Scratch("target");
    const std::string kivo = DeviceProcess::Binary("kivo");
    const std::string local = (target / "big.bin").string();
    for (const int afterMs : {700, 1100, 1500}) {
        SCOPED_TRACE(afterMs);
        std::vector<char*> argv = {const_cast<char*>(kivo.c_str()), const_cast<char*>("get"),
                                   const_cast<char*>("\\My Flash Disk\\big.bin"),
                                   const_cast<char*>(local.c_str()), nullptr};
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, kivo.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        kill(pid, SIGINT);
        int status = 0;
        waitpid(pid, &status, 0);
        const KivoRun next = Kivo("ls '\\My Flash Disk'");
        EXPECT_EQ(next.status, 0) << next.out;
        EXPECT_NE(next.out.find("big.bin"), std::string::npos) << next.out;
    }
}

} // namespace
