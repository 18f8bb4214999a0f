// The queue that hands work from worker threads to the UI thread: everything runs on the
// UI thread, in the order each thread queued it, never inside Post itself, and what is
// still queued when the queue goes away never runs.

#include "platform/ui_thread_queue.h"
#include "support/qt_wait.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

class UiThreadQueueTest : public QObject {
    Q_OBJECT
private slots:
    void aTaskRunsLaterNotInsidePost();
    void tasksFromManyThreadsRunOnTheUiThreadInTheirOrder();
    void aTaskMayQueueAnother();
    void whatIsStillQueuedWhenTheQueueGoesNeverRuns();
};

void UiThreadQueueTest::aTaskRunsLaterNotInsidePost() {
    CUiThreadQueue queue;
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post([&] { ran.push_back(2); });
    QVERIFY(ran.empty());
    TRY_COMPARE(ran.size(), std::size_t(2));
    QCOMPARE(ran, (std::vector<int>{1, 2}));
}

void UiThreadQueueTest::tasksFromManyThreadsRunOnTheUiThreadInTheirOrder() {
    constexpr int kThreads = 4;
    constexpr int kTasks = 500;
    CUiThreadQueue queue;
    QThread* const ui = QThread::currentThread();
    std::map<int, std::vector<int>> ranByThread; // touched on the UI thread only
    std::atomic<int> offThread{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kTasks; ++i)
                queue.Post([&, t, i] {
                    if (QThread::currentThread() != ui) ++offThread;
                    ranByThread[t].push_back(i);
                });
        });
    for (std::thread& worker : workers) worker.join();
    const auto ranCount = [&] {
        std::size_t n = 0;
        for (const auto& [thread, ran] : ranByThread) n += ran.size();
        return n;
    };
    TRY_COMPARE(ranCount(), std::size_t(kThreads * kTasks));
    QCOMPARE(offThread.load(), 0);
    for (const auto& [thread, ran] : ranByThread)
        for (int i = 0; i < kTasks; ++i) QCOMPARE(ran[static_cast<std::size_t>(i)], i);
}

void UiThreadQueueTest::aTaskMayQueueAnother() {
    CUiThreadQueue queue;
    std::vector<int> ran;
    queue.Post([&] {
        ran.push_back(1);
        queue.Post([&] { ran.push_back(3); });
        ran.push_back(2);
    });
    TRY_COMPARE(ran.size(), std::size_t(3));
    QCOMPARE(ran, (std::vector<int>{1, 2, 3}));
}

void UiThreadQueueTest::whatIsStillQueuedWhenTheQueueGoesNeverRuns() {
    auto ran = std::make_shared<std::atomic<int>>(0);
    {
        CUiThreadQueue queue;
        std::thread worker([&] {
            for (int i = 0; i < 10; ++i) queue.Post([ran] { ++*ran; });
        });
        worker.join();
    } // gone before the event loop ran
    // A new queue gets its own wake-up: an old one's must not run anything of the old.
    CUiThreadQueue next;
    bool nextRan = false;
    next.Post([&] { nextRan = true; });
    TRY_VERIFY(nextRan);
    RunEventLoopUntilIdle();
    QCOMPARE(ran->load(), 0);
}

QTEST_GUILESS_MAIN(UiThreadQueueTest)
#include "ui_thread_queue_test.moc"
