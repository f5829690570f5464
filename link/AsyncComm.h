// commlib::CAsyncComm: the byte channel to the device. It opens the device node,
// writes runs of bytes whole under a lock, and runs one receiver thread that hands
// every run of received bytes to the derived class.
#pragma once

#include "platform/WinTypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>

namespace commlib {

class CAsyncComm {
public:
    // A wait for bytes with no time-out.
    static constexpr DWORD kWaitWithoutLimit = 0xFFFFFFFF;
    // How long the receiver waits for bytes when the derived class has nothing that
    // needs watching: without limit, so an idle link costs no wake-ups at all.
    static constexpr DWORD kRelaxedIdleMs = kWaitWithoutLimit;
    // How long the receiver rests after a read failed (a hung-up device keeps
    // failing at once) before it tries again.
    static constexpr DWORD kFailedReadRestMs = 250;

    explicit CAsyncComm(const DWORD& receiveBufferSize);
    virtual ~CAsyncComm();
    CAsyncComm(const CAsyncComm&) = delete;
    CAsyncComm& operator=(const CAsyncComm&) = delete;

    // Opens the device node, takes its exclusive lock and lets the receiver run;
    // false with errno EBUSY when another process holds the lock. On an open
    // channel the path is ignored and the channel stays on its first device.
    bool Open(const char* path);
    // Pauses the receiver and closes the device; false when it was closed.
    // Never waits for a callback in progress, so a callback may wait for the
    // closing thread; no read touches the descriptor once Close has returned.
    bool Close();
    // Writes all bytes in blocks of the block size, whole with respect to other
    // writers; true when every byte was accepted.
    bool Write(const void* data, const DWORD& count);
    bool Enabled() const;
    void SetBlockSize(WORD size);
    // A descriptor that polls readable from the moment the receiver finds the open
    // device hung up until the next Close: lets a window learn of an unplugged
    // device without waiting for a request to fail.
    int HangUpDescriptor() const { return m_hangUpRead; }

protected:
    // Called on the receiver thread with the bytes of one read (at least one).
    virtual void OnRead(void* data, DWORD count) = 0;
    // Called on the receiver thread after every read that brought nothing.
    virtual void OnIdle() = 0;
    // How many milliseconds the receiver may wait for bytes before its next idle
    // poll, or kWaitWithoutLimit; bytes are handed on as soon as they arrive
    // whatever this says, and Close wakes the receiver at once.
    virtual DWORD IdleWaitMs() const { return kRelaxedIdleMs; }
    // Clears the device's error state and discards what is queued both ways.
    void ClearError();
    // Stops the receiver for good; derived destructors call it before they free
    // what their callbacks use.
    void StopReceiver();
    // One platform write of at most one block; returns the count written, or -1.
    // Waits while the device does not accept bytes; fails once the channel closes.
    virtual ssize_t WriteBlock(const BYTE* data, DWORD count);

private:
    struct ReadOutcome {
        ssize_t count = 0;
        bool failed = false;
        bool hungUp = false;
    };

    static DWORD ReceiveThread(void* channel);
    void ReceiveLoop();
    // Waits for bytes and reads them; after a read that brought bytes
    // (`streaming`), tries to read at once first.
    ReadOutcome ReadOnce(int port, bool streaming);
    bool StillOpen(unsigned generation) const;
    void WaitForWake(DWORD milliseconds);
    void WakeWaiters();
    // Makes the hang-up descriptor readable once per opening of the device.
    void ReportHangUp(unsigned generation);
    // Registers a use of the open port, which Close waits out before it closes the
    // descriptor; -1 when the channel is closed or closing.
    int AcquirePort();
    void ReleasePort();
    bool WaitWritable(int port);

    const DWORD m_receiveBufferSize;
    std::unique_ptr<BYTE[]> m_receiveBuffer;
    WORD m_blockSize = 1024;
    int m_port = -1;
    std::mutex m_writeLock;
    int m_writePort = -1;      // the port during one Write, under the write lock
    bool m_deviceFull = false; // the last block was taken only in part, ditto

    // Guards the port, the receiver state and the count of users of the port.
    mutable std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    bool m_running = false;
    bool m_closing = false;
    bool m_stopping = false;
    unsigned m_generation = 0; // counts Close calls
    bool m_receiverExited = false;
    int m_portUsers = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    int m_hangUpRead = -1;
    int m_hangUpWrite = -1;
    bool m_hangUpReported = false; // since the last Close, under the state lock
    std::thread m_receiver;
};

} // namespace commlib
