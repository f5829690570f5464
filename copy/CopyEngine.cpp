// Running a batch file by file.
#include "copy/CopyEngine.h"

#include "copy/DevicePath.h"
#include "copy/ProgressMeter.h"
#include "copy/SafeDownload.h"
#include "copy/SafeUpload.h"
#include "copy/TemporaryFileGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>

namespace copy {
namespace {

// FAT keeps times in steps of 2 seconds.
constexpr std::time_t kTimeTolerance = 2;

// The byte count is not set here; CopyOne fills it in after a successful copy.
FileOutcome OutcomeOf(const CopyItem& item, OutcomeKind kind, std::string reason = {},
                      DWORD code = 0) {
    FileOutcome outcome;
    outcome.source = item.source;
    outcome.target = item.target;
    outcome.kind = kind;
    outcome.reason = std::move(reason);
    outcome.code = code;
    return outcome;
}

} // namespace

CopyEngine::CopyEngine(CopyClient& client, UploadJournal journal)
    : m_client(client), m_journal(std::move(journal)) {}

bool CopyEngine::SameFile(const FileStamp& source, const FileStamp& target,
                          CopyDirection direction) {
    // A missing target, a folder or a different size settles it before the times are looked at.
    if (!target.exists || target.folder || source.size != target.size) {
        return false;
    }
    if (std::llabs(source.modified - target.modified) <= kTimeTolerance) {
        return true;
    }
    // With a PC file of time 1000 and a device file of time 5000, the times are 4000 apart, yet
    // 5002 >= 1000 makes them match for an upload. Were the PC file the newer one, at 5000 against
    // 4000, then 4002 < 5000 and it is copied again. A download gets no such allowance.
    return direction == CopyDirection::ToDevice &&
           target.modified + kTimeTolerance >= source.modified;
}

std::vector<FileOutcome> CopyEngine::Run(const CopyPlan& plan, CopyObserver& observer) {
    m_cancelled = false;
    m_client.SetBlocking(true);
    // Engaged only for downloads and kept until the function returns, so one hold spans all files
    // of the batch.
    std::optional<TemporaryFileGuard::HandlerHold> signalsHeld;
    if (plan.direction == CopyDirection::ToPc) {
        signalsHeld.emplace();
    }
    // Files passed over in planning are reported before the meter exists; they are not among the
    // plan's items, so its totals leave them out.
    std::vector<FileOutcome> outcomes = plan.passedOver;
    for (const FileOutcome& passed : plan.passedOver) {
        observer.OnFileDone(passed);
    }
    ProgressMeter meter(observer, plan.totalBytes, plan.totalFiles);
    // The sink refers to the local meter and is called on the link's threads, so it has to be
    // taken away again before the meter goes out of scope.
    m_client.SetTransferSink(
        [&meter](std::uint64_t done, std::uint64_t) { meter.FileBytes(done); });
    for (const CopyItem& item : plan.items) {
        if (item.folder) {
            // The plan lists a folder before its contents, so it is made before the files that go
            // into it. Only a failure is reported; a folder that was made or already existed adds
            // no outcome.
            FileOutcome made = MakeFolder(item, plan.direction);
            if (made.kind == OutcomeKind::Failed) {
                observer.OnFileDone(made);
                outcomes.push_back(made);
            }
            continue;
        }
        meter.StartFile(item.source);
        FileOutcome outcome = CopyOne(item, plan, observer);
        meter.EndFile(outcome.bytes, item.sourceStamp.size);
        observer.OnFileDone(outcome);
        outcomes.push_back(outcome);
    }
    // SetTransferSink takes the same lock that is held while the sink runs, so no call is still
    // inside the meter once this returns.
    m_client.SetTransferSink(nullptr);
    return outcomes;
}

FileOutcome CopyEngine::CopyOne(const CopyItem& item, const CopyPlan& plan,
                                CopyObserver& observer) {
    // After a cancel, each remaining file still gets its own outcome, so the result covers the
    // whole plan.
    if (m_cancelled) {
        return OutcomeOf(item, OutcomeKind::Skipped, "cancelled before it began");
    }
    // The stamps were taken while planning; skipping a file costs no request to the device.
    if (plan.options.skipExisting && SameFile(item.sourceStamp, item.targetStamp, plan.direction)) {
        return OutcomeOf(item, OutcomeKind::Skipped, "already there (same size and time)");
    }
    std::string problem;
    DWORD code = 0;
    m_transferring = true;
    bool copied = false;
    if (plan.direction == CopyDirection::ToDevice) {
        SafeUpload upload(m_client, m_journal, observer);
        copied = upload.Run(item, plan.options, problem, code);
    } else {
        SafeDownload download(m_client);
        copied = download.Run(item.source, item.target, item.sourceStamp, item.namedTarget,
                              plan.options.verify, problem, code);
    }
    m_transferring = false;
    if (!copied) {
        // The word "cancelled" is added to a failure only. A file that finishes in spite of a
        // cancel still counts as copied.
        return OutcomeOf(item, OutcomeKind::Failed, m_cancelled ? "cancelled; " + problem : problem,
                         code);
    }
    FileOutcome outcome = OutcomeOf(item, OutcomeKind::Copied);
    outcome.bytes = item.sourceStamp.size;
    return outcome;
}

FileOutcome CopyEngine::MakeFolder(const CopyItem& item, CopyDirection direction) {
    if (item.targetStamp.exists && item.targetStamp.folder) {
        return OutcomeOf(item, OutcomeKind::Copied);
    }
    if (direction == CopyDirection::ToDevice) {
        // The result is compared by its low 15 bits. A folder that has appeared since planning
        // counts as made.
        if (m_client.RemoteCreateDirectory(item.target.c_str()) ||
            (m_client.GetResult() & 0x7FFF) == dtp::DTP_RESULT_DirectoryAlreadyExists) {
            return OutcomeOf(item, OutcomeKind::Copied);
        }
        return OutcomeOf(item, OutcomeKind::Failed,
                         std::string("cannot create the folder: ") + m_client.GetStringResult(),
                         m_client.GetResult());
    }
    struct stat info {};
    // mkdir also gives EEXIST for a file or a link of that name. lstat does not follow links, so
    // only a real folder is accepted.
    if (mkdir(item.target.c_str(), 0777) == 0 ||
        (errno == EEXIST && lstat(item.target.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
        return OutcomeOf(item, OutcomeKind::Copied);
    }
    return OutcomeOf(item, OutcomeKind::Failed,
                     std::string("cannot create the folder: ") + std::strerror(errno));
}

void CopyEngine::Cancel() {
    // The flag is set before the transfer is stopped, so that CopyOne already sees it when the
    // stopped transfer returns and words the failure as a cancel.
    m_cancelled = true;
    if (m_transferring) {
        m_client.Cancel(false);
    }
}

int CopyEngine::RemoveLeftoverTemporaries() {
    int removed = 0;
    for (const UploadJournal::Entry& entry : m_journal.Entries()) {
        // Replaces that were finished, and temporaries kept or already gone, are not counted.
        if (SettleLeftover(entry) == Leftover::Removed) {
            ++removed;
        }
    }
    return removed;
}

CopyEngine::Leftover CopyEngine::SettleLeftover(const UploadJournal::Entry& entry) {
    const std::string& path = entry.temporary;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // Finishing a replace is tried only when the journal names a target in the temporary's own
    // folder; otherwise the temporary goes straight to deletion.
    if (!entry.target.empty() &&
        SameDevicePath(DeviceFolderOf(entry.target), DeviceFolderOf(path))) {
        // The device's move refuses an existing target: an old file still there
        // is never overwritten here.
        if (m_client.RemoteMoveFile(path.c_str(), entry.target.c_str())) {
            m_journal.Remove(path);
            return Leftover::Finished;
        }
        // The move failed. If the target can be found, the temporary is not needed and is deleted
        // below; if not, it must not be deleted.
        if (!m_client.RemoteGetFileAttributesEx(entry.target.c_str(), data)) {
            // Neither the old file nor the new one under its name: the temporary
            // is the only copy and waits for the next connection.
            if (m_client.RemoteGetFileAttributesEx(path.c_str(), data)) {
                return Leftover::Kept;
            }
            m_journal.Remove(path);
            return Leftover::Gone;
        }
    }
    // The journal entry is dropped only once the file is deleted or no longer found, so a
    // temporary that stays on the device can be settled later.
    if (m_client.RemoteDeleteFile(path.c_str())) {
        m_journal.Remove(path);
        return Leftover::Removed;
    }
    if (m_client.RemoteGetFileAttributesEx(path.c_str(), data)) {
        return Leftover::Kept; // still there: the next connection tries again
    }
    m_journal.Remove(path);
    return Leftover::Gone;
}

} // namespace copy
