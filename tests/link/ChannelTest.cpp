// The serial channel on real pseudo-terminals: block writes, whole writes under
// concurrency, opening, closing and what the receiver may do around Close.
#include "PtyPair.h"
#include "link/DtpCore.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

using namespace std::chrono_literals;
using testsupport::PtyPair;
using Bytes = std::vector<unsigned char>;

namespace {

// Records what the channel's receiver thread hands over and how writes are cut into blocks, while
// still using the real device I/O. The receiver, the writers and the test thread all touch this
// state, so the mutex guards the two vectors and the counters are atomic.
class TestChannel : public commlib::CAsyncComm {
public:
    TestChannel() : CAsyncComm(4096) {}
    // The receiver calls OnRead and OnIdle, which use the members below, so it must have stopped
    // before they are destroyed; the base class destructor would run too late for that.
    ~TestChannel() override { StopReceiver(); }

    Bytes Received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Waits until `count` bytes have been handed to OnRead.
    bool WaitReceived(std::size_t count, std::chrono::milliseconds timeout = 5s) {
        // The condition is tested before waiting, so bytes that came before the call count too.
        // Answers false on timeout, and true may mean more than `count` bytes.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_received.size() >= count; });
    }
    int Reads() const { return m_reads; }
    int Idles() const { return m_idles; }
    std::vector<DWORD> Blocks() const {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }
    // Runs on the receiver thread and is read without a lock, so it has to be set before Open.
    std::function<void()> duringRead;

protected:
    // The lock is released before the hook runs, so a hook that blocks does not keep the test from
    // calling Received or WaitReceived.
    void OnRead(void* data, DWORD count) override {
        ++m_reads;
        {
            std::lock_guard lock(m_mutex);
            const auto* bytes = static_cast<const unsigned char*>(data);
            m_received.insert(m_received.end(), bytes, bytes + count);
        }
        m_changed.notify_all();
        if (duringRead) {
            duringRead();
        }
    }
    void OnIdle() override { ++m_idles; }
    // Notes the size asked for, before the write, not the number of bytes that went out.
    ssize_t WriteBlock(const BYTE* data, DWORD count) override {
        {
            std::lock_guard lock(m_mutex);
            m_blocks.push_back(count);
        }
        return CAsyncComm::WriteBlock(data, count);
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Bytes m_received;
    std::vector<DWORD> m_blocks;
    std::atomic<int> m_reads{0};
    std::atomic<int> m_idles{0};
};

// The values start 7, 38, 69 and, as 31 is odd, go through all 256 byte values before repeating.
// Control characters are therefore among them, and a terminal that interpreted them would spoil
// the comparison.
Bytes Pattern(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31 + 7);
    }
    return bytes;
}

TEST(Channel, LongWriteGoesOutInBlocks) {
    PtyPair pty;
    TestChannel channel;
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    const Bytes data = Pattern(2500);
    EXPECT_TRUE(channel.Write(data.data(), 2500));
    EXPECT_EQ(channel.Blocks(), (std::vector<DWORD>{1024, 1024, 452}));
    EXPECT_EQ(pty.Receive(2500), data);
}

TEST(Channel, WriteOnAClosedChannelFailsAndAnEmptyWriteSucceeds) {
    TestChannel channel;
    const Bytes data = Pattern(10);
    EXPECT_FALSE(channel.Write(data.data(), 10));
    // An empty write succeeds even with no device open, as there is nothing to send.
    EXPECT_TRUE(channel.Write(data.data(), 0));
}

TEST(Channel, OpenOnAnOpenChannelKeepsTheFirstDevice) {
    PtyPair first;
    PtyPair second;
    TestChannel channel;
    ASSERT_TRUE(channel.Open(first.SlavePath().c_str()));
    // True here means that the channel is open, not that it uses the device just named; the bytes
    // below still go to the first one.
    EXPECT_TRUE(channel.Open(second.SlavePath().c_str()));
    const Bytes data = Pattern(64);
    ASSERT_TRUE(channel.Write(data.data(), 64));
    EXPECT_EQ(first.Receive(64), data);
    EXPECT_TRUE(second.Drain().empty());
}

TEST(Channel, OpenOfAMissingDeviceFails) {
    TestChannel channel;
    EXPECT_FALSE(channel.Open("/nonexistent/kivo-device"));
    EXPECT_FALSE(channel.Enabled());
}

TEST(Channel, CloseThenOpenLetsTheReceiverRunAgain) {
    PtyPair pty;
    TestChannel channel;
    // Close answers true only to the call that really closes an open channel, so it fails both
    // before the first Open and when repeated.
    EXPECT_FALSE(channel.Close());
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    EXPECT_TRUE(channel.Enabled());
    EXPECT_TRUE(channel.Close());
    EXPECT_FALSE(channel.Enabled());
    EXPECT_FALSE(channel.Close());
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    const Bytes data = Pattern(300);
    pty.Send(data);
    ASSERT_TRUE(channel.WaitReceived(300));
    EXPECT_EQ(channel.Received(), data);
}

TEST(Channel, BytesArriveWholeAndInOrder) {
    PtyPair pty;
    TestChannel channel;
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    const Bytes data = Pattern(256 * 1024);
    // Sending has its own thread because 256 KiB is more than a terminal buffers: the sender may
    // have to wait until the receiver has made room.
    std::thread sender([&] { pty.Send(data); });
    ASSERT_TRUE(channel.WaitReceived(data.size()));
    sender.join();
    EXPECT_EQ(channel.Received(), data);
}

TEST(Channel, NoCallbackStartsAfterClose) {
    PtyPair pty;
    TestChannel channel;
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    pty.Send(Pattern(10));
    ASSERT_TRUE(channel.WaitReceived(10));
    ASSERT_TRUE(channel.Close());
    // The counts are taken once Close has returned, so a callback starting later, for the bytes
    // sent next or for idling, would change them.
    const int reads = channel.Reads();
    const int idles = channel.Idles();
    pty.Send(Pattern(10));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(channel.Reads(), reads);
    EXPECT_EQ(channel.Idles(), idles);
}

// The callback waits for a flag that is set only after Close returns, so a Close that waited for
// the running callback would deadlock here.
TEST(Channel, CloseDuringACallbackThatWaitsForTheClosingThread) {
    PtyPair pty;
    TestChannel channel;
    std::mutex mutex;
    std::condition_variable changed;
    bool inCallback = false;
    bool closed = false;
    channel.duringRead = [&] {
        std::unique_lock lock(mutex);
        // Only the first call blocks; a later one returns at once.
        if (inCallback) {
            return;
        }
        inCallback = true;
        changed.notify_all();
        changed.wait(lock, [&] { return closed; });
    };
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    pty.Send(Pattern(10));
    {
        // Close must be called while the callback is running, so the test first waits until the
        // callback has reported itself.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return inCallback; }));
    }
    ASSERT_TRUE(channel.Close());

    // The descriptor number is free now and gets reused; the receiver must not read it.
    PtyPair reuser;
    {
        // The flag changes under the mutex so that the callback cannot miss the wake-up between
        // testing it and going to sleep.
        std::lock_guard lock(mutex);
        closed = true;
    }
    changed.notify_all();
    reuser.Send(Pattern(20));
    std::this_thread::sleep_for(200ms);
    // Any of the 20 bytes sent to the other terminal would raise this above 10.
    EXPECT_EQ(channel.Received().size(), 10u);
}

TEST(Channel, ConcurrentWritersNeverInterleave) {
    PtyPair pty;
    TestChannel channel;
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    constexpr int kWriters = 4;
    constexpr int kRuns = 25;
    // Each run of 5000 bytes takes several blocks of at most 1024, so it stays whole only if other
    // writers are kept out for the entire Write, not just for one block.
    constexpr std::size_t kRunSize = 5000;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&channel, w] {
            const Bytes run(kRunSize, static_cast<unsigned char>('A' + w));
            for (int i = 0; i < kRuns; ++i) {
                EXPECT_TRUE(channel.Write(run.data(), kRunSize));
            }
        });
    }
    // Reading goes on while the writers run, since 4 * 25 * 5000 = 500000 bytes would not fit the
    // terminal's buffer and joining first would hang.
    const Bytes all = pty.Receive(kWriters * kRuns * kRunSize, 20s);
    for (std::thread& writer : writers) {
        writer.join();
    }
    // The loop below steps through whole runs and would go past the end if bytes were missing.
    ASSERT_EQ(all.size(), kWriters * kRuns * kRunSize);
    for (std::size_t start = 0; start < all.size(); start += kRunSize) {
        const auto run = all.begin() + static_cast<long>(start);
        // Whichever writer came first, each 5000-byte slice must hold a single letter.
        ASSERT_TRUE(std::all_of(run, run + kRunSize, [&](unsigned char c) { return c == *run; }))
            << "run at " << start << " is interleaved";
    }
}

// poll also counts a hang-up or an error as an event, so true does not promise data. A negative
// descriptor is ignored and gives false after the timeout.
bool Readable(int fd, std::chrono::milliseconds timeout) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, static_cast<int>(timeout.count())) == 1;
}

TEST(Channel, IdleReceiverSleepsUntilBytesComeAndCloseStillWakesIt) {
    PtyPair pty;
    TestChannel channel;
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    std::this_thread::sleep_for(700ms);
    // No idle call in 700 ms shows that the receiver blocks until something happens instead of
    // waking at intervals.
    EXPECT_EQ(channel.Idles(), 0);
    pty.Send(Pattern(10));
    ASSERT_TRUE(channel.WaitReceived(10));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(channel.Idles(), 0);
    EXPECT_TRUE(channel.Close());
    // Opening and closing again straight away shows that the sleeping receiver really ended and
    // that a new one can be stopped just after its start.
    EXPECT_TRUE(channel.Open(pty.SlavePath().c_str()));
    EXPECT_TRUE(channel.Close());
}

TEST(Channel, HungUpDeviceKeepsTheReceiverIdleUntilClosed) {
    PtyPair pty;
    TestChannel channel;
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    EXPECT_FALSE(Readable(channel.HangUpDescriptor(), 100ms));
    pty.Hangup();
    EXPECT_TRUE(Readable(channel.HangUpDescriptor(), 2000ms));
    std::this_thread::sleep_for(300ms);
    // On a hung-up terminal there is nothing left to wait for, so the receiver reports idling,
    // unlike the quiet but connected one in the test above.
    EXPECT_GE(channel.Idles(), 1);
    EXPECT_TRUE(channel.Close());
    // After Close the descriptor must no longer signal the old hang-up, even when polled without
    // waiting.
    EXPECT_FALSE(Readable(channel.HangUpDescriptor(), 0ms));
}

TEST(Channel, WriteBlockedOnAFullDeviceFailsWhenTheChannelCloses) {
    PtyPair pty; // nobody reads the master, so the tty buffer fills up
    TestChannel channel;
    ASSERT_TRUE(channel.Open(pty.SlavePath().c_str()));
    const Bytes data = Pattern(4 * 1024 * 1024);
    // Starts as true so that the false expected at the end can only come from Write.
    std::atomic<bool> written{true};
    std::thread writer(
        [&] { written = channel.Write(data.data(), static_cast<DWORD>(data.size())); });
    // Gives the writer time to fill the buffer and block, so that Close meets a write in progress.
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(channel.Close());
    // Returns only if Close released the blocked Write; the result is read after it, when the
    // writer has stored it.
    writer.join();
    EXPECT_FALSE(written);
}

} // namespace
