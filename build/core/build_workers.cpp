#include "build/core/build_workers.h"

namespace build {

BuildWorkers::BuildWorkers(BuildHost& host) : m_host(host), m_stop(OutputEvent()) {}

BuildWorkers::~BuildWorkers() {
    StopAndJoin();
}

template <class Body> void BuildWorkers::Start(Body body) {
    std::lock_guard lock(m_mutex);
    JoinEnded();
    // Checked under the lock, while StopAndJoin requests the stop before taking it: a start either
    // sees the request here or has its worker in the list by the time that is emptied.
    if (m_stop.StopRequested()) return;
    // The thread keeps a reference to its entry, which needs a std::list: adding, erasing or
    // splicing other entries doesn't move this one.
    Worker& worker = m_workers.emplace_back();
    worker.thread = std::thread([this, body, &worker, waits = m_waits] {
        body(waits);
        worker.ended = true;
        m_host.WorkerEnded();
    });
}

void BuildWorkers::SetWaits(const BuildWaits& waits) {
    std::lock_guard lock(m_mutex);
    m_waits = waits;
}

BuildWaits BuildWorkers::Waits() const {
    std::lock_guard lock(m_mutex);
    return m_waits;
}

void BuildWorkers::StartWait() {
    Start([this](const BuildWaits& waits) { BuildWaitThread(m_host, m_stop, waits); });
}

void BuildWorkers::StartSequence(const std::string& path, bool runAfterBuild, bool debugInfo) {
    Start([this, path, runAfterBuild, debugInfo](BuildWaits waits) {
        if (debugInfo) waits.pauseAfterCompile = std::chrono::milliseconds(0);
        BuildSequenceThread(m_host, m_stop, path, runAfterBuild, waits, debugInfo);
    });
}

void BuildWorkers::JoinEnded() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->ended) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void BuildWorkers::StopAndJoin() {
    m_stop.RequestStop();
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_mutex);
        // The entries leave the shared list first, so the joins below run without holding the
        // lock.
        workers.splice(workers.end(), m_workers);
    }
    for (Worker& worker : workers) worker.thread.join();
}

std::size_t BuildWorkers::Running() const {
    std::lock_guard lock(m_mutex);
    std::size_t running = 0;
    for (const Worker& worker : m_workers) running += worker.ended ? 0 : 1;
    return running;
}

} // namespace build
