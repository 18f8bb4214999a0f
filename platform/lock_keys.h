#pragma once
// Caps, Num and Scroll Lock as the system reports them, read from the keyboard LEDs
// (/sys/class/leds/*::capslock etc.). A key the system does not report reads as off.

struct LockKeyState {
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

LockKeyState ReadLockKeys();
