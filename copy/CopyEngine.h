// copy::CopyEngine: copies batches of files and folders between the PC and the
// device. It plans a batch (sources walked, totals, conflicts, names passed
// over), runs the plan file by file on the device client, reports progress and
// each file's outcome to an observer, and can be cancelled from another thread.
// One engine per client; the plan and the run happen on one thread, which may be
// a worker of a window's front end.
#pragma once

#include "copy/CopyClient.h"
#include "copy/CopyObserver.h"
#include "copy/CopyTypes.h"
#include "copy/UploadJournal.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace copy {

class CopyEngine {
public:
    explicit CopyEngine(CopyClient& client, UploadJournal journal = UploadJournal());

    // Plans copying the PC files and folders `sources` to the device. `target` is
    // a device folder (ending in "\" or existing as a folder) that receives them,
    // or, for a single source, the device path of its copy. False with the reason
    // in `problem` when the batch cannot be planned at all.
    bool PlanUpload(const std::vector<std::string>& sources, const std::string& target,
                    const CopyOptions& options, CopyPlan& plan, std::string& problem);
    // Plans copying device files and folders (names may end in a pattern such as
    // "*.mp3") to the PC: `target` is a PC folder, or for a single source the path
    // of its copy.
    bool PlanDownload(const std::vector<std::string>& sources, const std::string& target,
                      const CopyOptions& options, CopyPlan& plan, std::string& problem);

    // Runs the plan; returns one outcome per file, the plan's passed-over ones
    // first. Puts the client into blocking mode.
    std::vector<FileOutcome> Run(const CopyPlan& plan, CopyObserver& observer);
    // Stops the run: the file being copied is abandoned safely and the files not
    // yet begun are skipped. May be called from any thread but the link's.
    void Cancel();

    // Settles the temporary files that earlier uploads, killed or unplugged, left
    // on the device: one that arrived whole and whose old file is already deleted
    // is moved to its name, finishing the replace; the others are removed. The
    // number removed. Front ends call it once connected.
    int RemoveLeftoverTemporaries();

    // A device file matches a PC file when the sizes agree and the times lie within
    // the 2 seconds of FAT storage. The device's time of an uploaded file is the
    // time of the upload (the protocol cannot set it), so a device copy also
    // matches when it is not older than the PC file.
    static bool SameFile(const FileStamp& source, const FileStamp& target, CopyDirection direction);

private:
    using Listing = std::map<std::string, FileStamp>;

    bool StartPlan(CopyDirection direction, const std::vector<std::string>& sources,
                   const std::string& target, const CopyOptions& options, CopyPlan& plan,
                   std::string& problem);

    void AddUploadSource(const std::string& source, const std::string& target, bool named,
                         CopyPlan& plan);
    void WalkLocalFolder(const std::string& folder, const std::string& target, CopyPlan& plan);
    void AddUploadFile(const std::string& source, const std::string& target, const FileStamp& stamp,
                       CopyPlan& plan);
    const Listing& DeviceFolder(const std::string& folder);
    // Whether the listing of the folder's parent, already made, shows it absent.
    bool KnownAbsent(const std::string& folder) const;
    FileStamp DeviceStamp(const std::string& path);
    FileStamp AskedStamp(const std::string& path);
    bool ResolveDeviceSources(const std::vector<std::string>& sources, CopyPlan& plan,
                              std::vector<std::pair<std::string, FileStamp>>& found);
    void AddDownloadSource(const std::string& source, const FileStamp& stamp,
                           const std::string& target, CopyPlan& plan);
    void WalkDeviceFolder(const std::string& folder, const std::string& target, CopyPlan& plan);
    void FinishPlan(CopyPlan& plan) const;

    // A temporary file found in a device folder's listing: settled when the
    // journal names it; a replace it finishes adds its target to the listing.
    void SettleListedTemporary(const std::string& folder, const WIN32_FIND_DATAA& entry,
                               const std::vector<UploadJournal::Entry>& journalled,
                               Listing& listing);
    // What became of a journalled temporary file.
    enum class Leftover { Removed, Finished, Kept, Gone };
    Leftover SettleLeftover(const UploadJournal::Entry& entry);

    FileOutcome CopyOne(const CopyItem& item, const CopyPlan& plan, CopyObserver& observer);
    FileOutcome MakeFolder(const CopyItem& item, CopyDirection direction);

    CopyClient& m_client;
    UploadJournal m_journal;
    // Device folders listed while planning, by their path in lower case.
    std::map<std::string, Listing> m_deviceFolders;
    // Folders that exist but refused their listing.
    std::set<std::string> m_unlistedFolders;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_transferring{false};
};

} // namespace copy
