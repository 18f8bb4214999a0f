#include "platform/lock_keys.h"

#include <QDir>
#include <QFile>

namespace {
bool AnyLedOn(const QString& suffix) {
    const QDir leds(QStringLiteral("/sys/class/leds"));
    for (const QString& name : leds.entryList({QStringLiteral("*::") + suffix}, QDir::AllEntries)) {
        QFile brightness(leds.filePath(name + QStringLiteral("/brightness")));
        if (brightness.open(QIODevice::ReadOnly) && brightness.readAll().trimmed().toInt() > 0)
            return true;
    }
    return false;
}
} // namespace

LockKeyState ReadLockKeys() {
    LockKeyState state;
    state.caps = AnyLedOn(QStringLiteral("capslock"));
    state.num = AnyLedOn(QStringLiteral("numlock"));
    state.scroll = AnyLedOn(QStringLiteral("scrolllock"));
    return state;
}
