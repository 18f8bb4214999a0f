#pragma once
// Caps, Num and Scroll Lock as the system reports them, read from the keyboard LEDs
// (<leds>/*::capslock/brightness etc.). A key is on when any keyboard shows its LED; a key
// the system does not report reads as off.

#include <QString>

struct LockKeyState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

LockKeyState ReadLockKeys(const QString& ledFolder = QStringLiteral("/sys/class/leds"));
