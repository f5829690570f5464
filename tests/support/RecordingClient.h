// A device client for tests: it opens the protected command exchange and records
// what its hooks report, with waits for the entries and outcomes to arrive.
#pragma once

#include "client/DtpClient.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class RecordingClient : public dtp::CDtpClient {
public:
    using CDtpClient::Command;
    using CDtpClient::CommandResult;
    using CDtpClient::CommandString;
    using CDtpClient::CommandString2;
    using CDtpClient::CommandStringResult;

    ~RecordingClient() override { Shutdown(); }

    bool ChannelOpen() const { return m_comm.Enabled(); }
    DWORD AcknowledgedOffset() const { return TransferOffset(); }
    dtp::DtpCommonHeader& Packet() { return *m_header; }
    BYTE* Buffer() { return m_buffer.get(); }

    struct Entry {
        int index;
        std::string name;
        WIN32_FIND_DATAA record;
    };

    // Waits until `count` entries have arrived; false when they did not in time.
    bool WaitEntries(std::size_t count, int milliseconds = 5000) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_entries.size() >= count; });
    }
    // Waits until the running transfer reported its end: the last progress hook
    // reached the file's size, or OnError came.
    bool WaitTransferEnd(int milliseconds = 60000) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [&] { return m_finished || !m_errors.empty(); });
    }
    // Waits until a progress hook has reported at least `offset` bytes.
    bool WaitProgress(DWORD offset, int milliseconds = 60000) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
            return (!m_progress.empty() && m_progress.back() >= offset) || !m_errors.empty();
        });
    }

    std::vector<Entry> Entries() {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Waits until an enumeration answer's delivery has ended; its entry count.
    int WaitEnumDone(int milliseconds = 5000) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return m_enumDone >= 0; });
        return m_enumDone;
    }
    std::vector<DWORD> Errors() {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    std::vector<DWORD> Progress() {
        std::lock_guard lock(m_mutex);
        return m_progress;
    }
    void ForgetHooks() {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
        m_errors.clear();
        m_progress.clear();
        m_finished = false;
        m_enumDone = -1;
    }

protected:
    void OnSendData(const dtp::DtpTransFile& transfer) override { Record(transfer); }
    void OnReceiveData(const dtp::DtpTransFile& transfer) override { Record(transfer); }

private:
    void Record(const dtp::DtpTransFile& transfer) {
        // Notified under the lock: a waiter may destroy the client once it wakes.
        std::lock_guard lock(m_mutex);
        m_progress.push_back(transfer.offset);
        m_finished = transfer.offset >= transfer.fileSize;
        m_changed.notify_all();
    }
    void OnError(DWORD code) override {
        std::lock_guard lock(m_mutex);
        m_errors.push_back(code);
        m_changed.notify_all();
    }
    void OnRemoteEnumFile(int index, WIN32_FIND_DATAA& entry) override {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({index, entry.cFileName, entry});
        m_changed.notify_all();
    }

    void OnRemoteEnumDone(int entries) override {
        std::lock_guard lock(m_mutex);
        m_enumDone = entries;
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Entry> m_entries;
    std::vector<DWORD> m_errors;
    std::vector<DWORD> m_progress;
    bool m_finished = false;
    int m_enumDone = -1;
};
