// The page's batch copy on its worker thread.
#include "transfer/CopyRun.h"

#include <QMetaObject>

// Plans and runs a batch copy on a worker thread and reports back to the thread this object lives
// in. Plan creates the engine and works out what to copy; once Planned has reported success, Run
// executes the stored plan, with this object receiving the engine's progress calls. Both workers
// post their results through invokeMethod, so the plan, the outcomes and the signals are handled
// on the object's own thread. The hold flag and the progress record are shared between the threads
// under m_lock.
CCopyRun::CCopyRun(QObject* parent) : QObject(parent) {}

CCopyRun::~CCopyRun() {
    if (m_active) {
        m_cancelled = true;
        Release();
        if (m_engine) {
            m_engine->Cancel();
        }
    }
    // Both threads use this object or its engine, so they must end before the members are
    // destroyed.
    JoinWorkers();
}

void CCopyRun::JoinWorkers() {
    if (m_canceller.joinable()) {
        m_canceller.join();
    }
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void CCopyRun::Plan(copy::CopyClient& client, copy::CopyDirection direction,
                    std::vector<std::string> sources, std::string target,
                    const copy::CopyOptions& options) {
    // An earlier worker or canceller may still be using the old engine, which is replaced just
    // below.
    JoinWorkers();
    m_client = &client;
    m_engine = std::make_unique<copy::CopyEngine>(client);
    m_outcomes.clear();
    m_problem.clear();
    m_cancelled = false;
    m_active = true;
    {
        std::lock_guard lock(m_lock);
        m_held = false;
        m_progress = copy::CopyProgress{};
        m_progressPosted = false;
    }
    m_worker = std::jthread([this, direction, sources = std::move(sources),
                             target = std::move(target), options] {
        copy::CopyPlan plan;
        std::string problem;
        const bool planned = direction == copy::CopyDirection::ToDevice
                                 ? m_engine->PlanUpload(sources, target, options, plan, problem)
                                 : m_engine->PlanDownload(sources, target, options, plan, problem);
        QMetaObject::invokeMethod(this, [this, planned, plan = std::move(plan), problem] {
            m_plan = plan;
            m_problem = problem;
            if (!planned) {
                m_active = false;
            }
            emit Planned(planned);
        });
    });
}

void CCopyRun::Run() {
    JoinWorkers();
    m_active = true;
    {
        // The totals are filled in before the worker starts, so LatestProgress has them even
        // before the first report.
        std::lock_guard lock(m_lock);
        m_progress.bytesTotal = m_plan.totalBytes;
        m_progress.filesTotal = m_plan.totalFiles;
    }
    m_worker = std::jthread([this] {
        std::vector<copy::FileOutcome> outcomes = m_engine->Run(m_plan, *this);
        // Later requests of the page wait for their own answers, not for a transfer.
        m_client->SetBlocking(false);
        QMetaObject::invokeMethod(this, [this, outcomes = std::move(outcomes)] {
            m_outcomes = outcomes;
            m_active = false;
            emit Finished();
        });
    });
}

copy::CopyProgress CCopyRun::LatestProgress() const {
    std::lock_guard lock(m_lock);
    return m_progress;
}

void CCopyRun::Hold() {
    std::lock_guard lock(m_lock);
    m_held = true;
}

void CCopyRun::Release() {
    {
        std::lock_guard lock(m_lock);
        m_held = false;
    }
    m_released.notify_all();
}

bool CCopyRun::Held() const {
    std::lock_guard lock(m_lock);
    return m_held;
}

// The engine's cancel waits for the transfer loop, which a hold keeps waiting: the
// hold ends first, and the cancel runs off the window's thread.
void CCopyRun::Cancel() {
    m_cancelled = true;
    Release();
    if (!m_active || !m_engine) {
        return;
    }
    if (m_canceller.joinable()) {
        m_canceller.join();
    }
    // The thread keeps a raw engine pointer, which stays valid because Plan and the destructor
    // join it before the engine goes away.
    m_canceller = std::jthread([engine = m_engine.get()] { engine->Cancel(); });
}

int CCopyRun::RemoveLeftoverTemporaries(copy::CopyClient& client) {
    return copy::CopyEngine(client).RemoveLeftoverTemporaries();
}

void CCopyRun::OnProgress(const copy::CopyProgress& progress) {
    bool post = false;
    {
        std::lock_guard lock(m_lock);
        m_progress = progress;
        // At most one notification is queued at a time: if three reports arrive before the event
        // loop runs, ProgressChanged fires once and LatestProgress returns the third.
        post = !m_progressPosted;
        m_progressPosted = true;
    }
    if (post) {
        QMetaObject::invokeMethod(this, [this] {
            {
                std::lock_guard lock(m_lock);
                m_progressPosted = false;
            }
            emit ProgressChanged();
        });
    }
    WaitWhileHeld(true);
}

void CCopyRun::OnFileDone(const copy::FileOutcome& outcome) {
    // A device that has gone fails every file after this one: they are skipped.
    if (outcome.kind == copy::OutcomeKind::Failed && !m_client->Connected()) {
        m_engine->Cancel();
    }
    WaitWhileHeld(false);
}

// Called on the engine's thread, so waiting here is what pauses the copy. Within a file the wait
// ends after HOLD_WITHIN_FILE even if still held, and the copy goes on until its next report;
// between files it lasts until Release.
void CCopyRun::WaitWhileHeld(bool bounded) {
    std::unique_lock lock(m_lock);
    if (bounded) {
        m_released.wait_for(lock, HOLD_WITHIN_FILE, [this] { return !m_held; });
    } else {
        m_released.wait(lock, [this] { return !m_held; });
    }
}
