// CCopyRun: one batch copy of the transfer page, over the copy engine. It plans
// and runs the batch on a worker thread of its own, tells the page of the plan,
// of the progress (coalesced, so the window is never flooded) and of the end, and
// can hold the copy while the user is asked whether to cancel it.
//
// A hold stops the copy at the next chunk: the progress report of the chunk just
// sent or received waits, on the link's receiver thread, which also keeps the
// client's transfer loop waiting. The device waits for the next chunk as long as
// it takes, but the client gives a transfer up after
// dtp::CDtpClient::kNoProgressLimitMs (30 s) without progress: so within a file
// each report waits at most HOLD_WITHIN_FILE, letting one chunk through every
// 20 s, and between files the hold lasts without limit.
#pragma once

#include "copy/Copy.h"

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// How long a hold may stop a file's chunks: well within the client's limit of a
// transfer without progress.
inline constexpr std::chrono::milliseconds HOLD_WITHIN_FILE{20000};

class CCopyRun : public QObject, private copy::CopyObserver {
    Q_OBJECT
public:
    explicit CCopyRun(QObject* parent = nullptr);
    // Stops a copy still running and waits for its worker.
    ~CCopyRun() override;

    // Plans copying `sources` into the folder `target` on `client`; Planned follows.
    void Plan(copy::CopyClient& client, copy::CopyDirection direction,
              std::vector<std::string> sources, std::string target,
              const copy::CopyOptions& options);
    // The plan once Planned has come; the page may change it before Run.
    copy::CopyPlan& CurrentPlan() { return m_plan; }
    const copy::CopyPlan& CurrentPlan() const { return m_plan; }
    const std::string& PlanProblem() const { return m_problem; }
    // Runs the plan; Finished follows, then Outcomes() holds every file's.
    void Run();
    // Forgets a plan that will not run.
    void Abandon() { m_active = false; }
    // Planning or running.
    bool Active() const { return m_active; }
    const std::vector<copy::FileOutcome>& Outcomes() const { return m_outcomes; }
    copy::CopyProgress LatestProgress() const;

    // Stops the copy at the next chunk (see above) until Release or Cancel.
    void Hold();
    void Release();
    bool Held() const;
    // Releases a hold and stops the copy: the running file is abandoned safely and
    // the rest skipped. Returns at once; Finished follows.
    void Cancel();
    bool Cancelled() const { return m_cancelled; }

    // Removes what killed or unplugged uploads left on the device.
    static int RemoveLeftoverTemporaries(copy::CopyClient& client);

signals:
    void Planned(bool planned);
    void ProgressChanged();
    void Finished();

private:
    void OnProgress(const copy::CopyProgress& progress) override;
    void OnFileDone(const copy::FileOutcome& outcome) override;
    // Waits while held; `bounded`, at most HOLD_WITHIN_FILE.
    void WaitWhileHeld(bool bounded);
    void JoinWorkers();

    copy::CopyClient* m_client = nullptr;
    std::unique_ptr<copy::CopyEngine> m_engine;
    copy::CopyPlan m_plan;
    std::string m_problem;
    std::vector<copy::FileOutcome> m_outcomes;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_cancelled{false};

    mutable std::mutex m_lock;
    std::condition_variable m_released;
    bool m_held = false;
    copy::CopyProgress m_progress;
    bool m_progressPosted = false;

    std::jthread m_worker;
    std::jthread m_canceller;
};
