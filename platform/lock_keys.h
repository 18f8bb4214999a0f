#pragma once
// Caps, Num and Scroll Lock as the system reports them: from the X server's indicator
// state, or else from the keyboard LEDs
// (<leds>/*::capslock/brightness etc.). A key is on when any keyboard shows its LED; a key
// the system does not report reads as off.

#include <QString>
#include <optional>

struct LockKeyState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

LockKeyState ReadLockKeys(const QString& ledFolder = QStringLiteral("/sys/class/leds"));

// The X server's indicators (lock_keys_x11.cpp), when the program runs on an X server
// that reports them; nothing otherwise.
std::optional<LockKeyState> ReadXServerLockKeys();

// What the status bar shows: the X server's indicators, else the keyboard LEDs.
LockKeyState ReadShownLockKeys();
