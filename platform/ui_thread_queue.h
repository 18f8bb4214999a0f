#pragma once
// Work handed from worker threads to the UI thread. Workers queue a task and wake the
// UI thread through an event descriptor that a socket notifier watches; the tasks
// themselves pass under a plain mutex, so nothing crosses threads unguarded. Tasks
// still queued when the queue goes away are dropped.

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

class CUiThreadQueue {
public:
    CUiThreadQueue(); // on the UI thread
    ~CUiThreadQueue();
    CUiThreadQueue(const CUiThreadQueue&) = delete;
    CUiThreadQueue& operator=(const CUiThreadQueue&) = delete;

    // From any thread: runs `task` on the UI thread soon, in the order queued.
    void Post(std::function<void()> task);

private:
    void RunQueued();

    int m_wakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};
