/*
 * Reads the lock states from LED folders matched by name, a scan used for the shown state only
 * when the X server gives no answer.
 */
#include "platform/lock_keys.h"

#include <QDir>
#include <QFile>

namespace {
bool AnyLedOn(const QDir& leds, const QString& suffix) {
    // "input3::capslock" matches "*::capslock"; an unreadable or non-numeric brightness counts as
    // unlit, and the scan goes on.
    for (const QString& name : leds.entryList({QStringLiteral("*::") + suffix}, QDir::AllEntries)) {
        QFile brightness(leds.filePath(name + QStringLiteral("/brightness")));
        if (brightness.open(QIODevice::ReadOnly) && brightness.readAll().trimmed().toInt() > 0)
            return true;
    }
    return false;
}
} // namespace

LockKeyState ReadLockKeys(const QString& ledFolder) {
    const QDir leds(ledFolder);
    LockKeyState state;
    state.caps = AnyLedOn(leds, QStringLiteral("capslock"));
    state.num = AnyLedOn(leds, QStringLiteral("numlock"));
    state.scroll = AnyLedOn(leds, QStringLiteral("scrolllock"));
    return state;
}

LockKeyState ReadShownLockKeys() {
    if (const auto fromServer = ReadXServerLockKeys()) return *fromServer;
    return ReadLockKeys();
}
