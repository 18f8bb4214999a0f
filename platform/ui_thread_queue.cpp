#include "platform/ui_thread_queue.h"

#include <QSocketNotifier>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

CUiThreadQueue::CUiThreadQueue() {
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(m_wakeFd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { RunQueued(); });
}

CUiThreadQueue::~CUiThreadQueue() {
    m_notifier.reset();
    if (m_wakeFd >= 0) close(m_wakeFd);
}

void CUiThreadQueue::Post(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    // A failed write leaves the counter as it was: non-zero, or the queue is closing.
    if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) return;
}

void CUiThreadQueue::RunQueued() {
    std::uint64_t count = 0;
    // Nothing to read means another wake-up took the count; the queue is run all the same.
    if (read(m_wakeFd, &count, sizeof count) < 0) count = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}
