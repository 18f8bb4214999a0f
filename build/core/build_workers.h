#pragma once
// The worker threads of one view. They run the waiting and sequence steps, and are all
// stopped and joined before the view goes away, so none of them outlives it.

#include "build/core/auto_reset_event.h"
#include "build/core/build_sequence.h"

#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace build {

class BuildWorkers {
public:
    explicit BuildWorkers(BuildHost& host);
    ~BuildWorkers(); // StopAndJoin
    BuildWorkers(const BuildWorkers&) = delete;
    BuildWorkers& operator=(const BuildWorkers&) = delete;

    // The waits of the threads started from now on (the defaults until set).
    void SetWaits(const BuildWaits& waits);
    BuildWaits Waits() const;

    void StartWait();
    // With `debugInfo` a build for the debugger: the tools' options, and no pause after the
    // compile (the debugger waits for the program, not the user for the output).
    void StartSequence(const std::string& path, bool runAfterBuild, bool debugInfo = false);
    // Cuts every wait and pause short, then waits for the threads to end.
    void StopAndJoin();
    // Threads started and not yet ended.
    std::size_t Running() const;

private:
    struct Worker {
        std::thread thread;
        std::atomic<bool> ended{false};
    };
    template <class Body> void Start(Body body);
    void JoinEnded();

    BuildHost& m_host;
    StopSource m_stop;
    mutable std::mutex m_mutex; // guards m_waits and m_workers
    BuildWaits m_waits;
    std::list<Worker> m_workers;
};

} // namespace build
