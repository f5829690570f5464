// cli::CliSession: the device client of one kivo run. It connects with a clear
// message when there is no device (and then removes what killed uploads left on
// the device), collects folder listings, draws the progress of single transfers
// and turns failures into messages and exit codes. It carries the run's
// output and message streams, to which the commands write.
#pragma once

#include "cli/CliCommand.h"
#include "cli/ProgressBar.h"
#include "copy/Copy.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// One entry of a device listing and its whole name, which may be longer than the
// record's name field holds (the record's name is then empty).
struct ListedEntry {
    WIN32_FIND_DATAA record;
    std::string name;
};

class CliSession : public copy::CopyClient {
public:
    // With `drawProgress`, transfers show a progress bar on `err`.
    CliSession(std::string commandName, std::ostream& out, std::ostream& err, bool drawProgress);
    ~CliSession() override;

    std::ostream& Out() { return m_out; }
    std::ostream& Err() { return m_err; }
    bool DrawsProgress() const { return m_drawProgress; }

    // Finds and connects the device; EXIT_OK or EXIT_NO_DEVICE after a message.
    // After WaitForDeviceFirst, a device not there yet is waited for.
    int ConnectDevice();
    // Makes ConnectDevice wait for a device to appear, at most `limit` when given.
    void WaitForDeviceFirst(std::optional<std::chrono::milliseconds> limit) {
        m_waitForDevice = true;
        m_waitLimit = limit;
    }

    // Print "kivo NAME: WHAT: REASON" on the message stream and return the exit code.
    int Fail(const std::string& what);
    int Fail(const std::string& what, const std::string& reason);
    int Usage(const std::string& problem);

    // The entries of a search path ("\My Flash Disk\MP3\*.*"), in the device's
    // order; false after the command failed or when the answer's count disagrees
    // with its entries, with the reason in `problem`.
    bool List(const std::string& search, bool all, std::vector<ListedEntry>& entries,
              std::string& problem);

    // The progress bar for a single transfer.
    void StartProgress(const std::string& label) { m_progress.Start(label); }
    void FinishProgress() { m_progress.Finish(); }

private:
    void OnRemoteEnumEntry(int index, WIN32_FIND_DATAA& entry, const std::string& name) override;
    void OnRemoteEnumDone(int entries) override;
    void OnSendData(const dtp::DtpTransFile& transfer) override;
    void OnReceiveData(const dtp::DtpTransFile& transfer) override;

    std::string m_commandName;
    std::ostream& m_out;
    std::ostream& m_err;
    bool m_drawProgress;
    bool m_waitForDevice = false;
    std::optional<std::chrono::milliseconds> m_waitLimit;
    ProgressBar m_progress;
    std::mutex m_mutex;
    std::condition_variable m_entryArrived;
    std::vector<ListedEntry> m_entries;
    // The number of entries of the last enumeration answer, once it is delivered.
    int m_delivered = -1;
};

// " (code 0x8012)": a result code as a detail after its message.
std::string CodeText(DWORD code);
// "2026-12-16 09:05" for a FILETIME, "-" when it cannot be shown.
std::string FormatFileTime(const FILETIME& time);
// Texts from the device or the system are escaped the client's way wherever they
// reach the terminal.
using dtp::TerminalText;
// printf into a stream.
void Print(std::ostream& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace cli
