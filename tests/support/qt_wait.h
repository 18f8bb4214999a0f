#pragma once
// Waiting in Qt tests for what the event loop brings, with a quick look: QTRY_* look only
// every 50 ms, longer than most of what the tests wait for (stand-in tools answer within a
// few milliseconds). Header only, so the support library itself stays free of Qt.

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

// Runs the event loop until `done()` holds or `timeoutMs` have passed, looking every
// millisecond or so; whether it came to hold.
template <typename Done> bool WaitFor(Done done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(1);
    }
    return true;
}

// Runs a real event loop until it is about to block: its idle handlers (the commands'
// states) have just run then. The timer only keeps a loop that never goes idle from holding
// the test forever.
inline void RunEventLoopUntilIdle() {
    QEventLoop loop;
    const QMetaObject::Connection idle =
        QObject::connect(QAbstractEventDispatcher::instance(),
                         &QAbstractEventDispatcher::aboutToBlock, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(idle);
}

// As QTRY_VERIFY_WITH_TIMEOUT and QTRY_COMPARE_WITH_TIMEOUT (and without the time-out:
// five seconds), with WaitFor's quicker look.
#define TRY_VERIFY_WITH_TIMEOUT(expr, timeout)                                                     \
    do {                                                                                           \
        WaitFor([&] { return bool(expr); }, timeout);                                              \
        QVERIFY(expr);                                                                             \
    } while (false)
#define TRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                        \
    do {                                                                                           \
        WaitFor([&] { return (actual) == (expected); }, timeout);                                  \
        QCOMPARE(actual, expected);                                                                \
    } while (false)
#define TRY_VERIFY(expr) TRY_VERIFY_WITH_TIMEOUT(expr, 5000)
#define TRY_COMPARE(actual, expected) TRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
