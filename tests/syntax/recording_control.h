/*
 * Holds a text and one format per byte of it, so that colouring code can run against the control
 * interface without a window. Formatting calls go two ways: they are logged in order with their
 * raw arguments, and they are merged into the per-byte formats that ColourMap turns into a string.
 * The other setters log a short word, so a test can check the order of undo, notification, redraw
 * and selection calls around a colouring pass. SetText starts the formats afresh but keeps the
 * logs.
 */
#pragma once
// A stand-in editor widget for the colouring tests: holds a text, records every call, and
// keeps the format each position ends up with (masked fields only, as a widget would).

#include "platform/core/color_pass_control.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

class RecordingControl : public IColorPassControl {
public:
    struct Application {
        std::int32_t start;
        std::int32_t end;
        CHARFORMAT format;
    };

    // Colour of a position nothing has been applied to yet.
    static constexpr COLORREF kUntouched = 0xFFFFFFFF;

    explicit RecordingControl(std::string text = {}) { SetText(std::move(text)); }

    void SetText(std::string text) {
        m_text = std::move(text);
        CHARFORMAT untouched;
        untouched.crTextColor = kUntouched;
        untouched.SetFaceName("untouched");
        m_formats.assign(m_text.size(), untouched);
    }

    std::int32_t GetTextLength() const override { return static_cast<std::int32_t>(m_text.size()); }

    std::int32_t GetTextRange(std::int32_t start, std::int32_t end, char* buffer,
                              std::int32_t capacity) const override {
        // Logged before clamping, so a test sees the range as it was asked for, an end of -1
        // included.
        fetches.push_back({start, end});
        const std::int32_t size = GetTextLength();
        const std::int32_t first = std::clamp(start, 0, size);
        const std::int32_t last = end < 0 ? size : std::clamp(end, first, size);
        // One byte of the buffer is kept for the terminator, so capacity must be at least 1. Range
        // 2 to 8 with capacity 4 copies three bytes.
        const std::int32_t count = std::min(last - first, capacity - 1);
        std::memcpy(buffer, m_text.data() + first, static_cast<std::size_t>(count));
        buffer[count] = '\0';
        return count;
    }

    void ApplyCharFormat(std::int32_t start, std::int32_t end, const CHARFORMAT& format) override {
        applications.push_back({start, end, format});
        calls.push_back("format");
        const std::int32_t size = GetTextLength();
        // Positions outside the text are dropped. A negative end colours nothing here, whereas
        // GetTextRange reads it as the end of the text.
        for (std::int32_t p = std::max(start, 0); p < std::min(end, size); ++p) {
            CHARFORMAT& at = m_formats[static_cast<std::size_t>(p)];
            if (format.dwMask & CFM_COLOR) at.crTextColor = format.crTextColor;
            if (format.dwMask & CFM_FACE) at.SetFaceName(format.FaceName());
            if (format.dwMask & CFM_SIZE) at.yHeight = format.yHeight;
        }
    }

    void SuspendUndo() override { calls.push_back("suspend-undo"); }
    void ResumeUndo() override { calls.push_back("resume-undo"); }
    std::uint32_t GetEventMask() const override { return eventMask; }
    void SetEventMask(std::uint32_t mask) override {
        // The full mask is stored although the log tells only whether ENM_CHANGE is set.
        eventMask = mask;
        calls.push_back(mask & ENM_CHANGE ? "notify-on" : "notify-off");
    }
    void SetRedraw(bool enabled) override { calls.push_back(enabled ? "redraw-on" : "redraw-off"); }
    void RedrawNow() override { calls.push_back("repaint"); }
    void SetSel(std::int32_t start, std::int32_t end) override {
        selection = {start, end};
        calls.push_back("select");
    }
    std::int32_t CaretLineIndex() const override { return caretLineIndex; }
    std::int32_t CaretLineLength() const override { return caretLineLength; }

    const CHARFORMAT& FormatAt(std::size_t position) const { return m_formats.at(position); }

    // One letter per position: K instruction, D directive, C comment, S string, . base,
    // ? untouched, ! any other colour.
    std::string ColourMap() const {
        std::string map;
        for (const CHARFORMAT& format : m_formats) map += Letter(format.crTextColor);
        return map;
    }

    static char Letter(COLORREF colour) {
        switch (colour) {
        case RGB(0, 0, 255):
            return 'K';
        case RGB(155, 45, 202):
            return 'D';
        case RGB(0, 170, 0):
            return 'C';
        case RGB(157, 63, 43):
            return 'S';
        case RGB(0, 0, 0):
            return '.';
        case kUntouched:
            return '?';
        default:
            return '!';
        }
    }

    struct Range {
        std::int32_t start;
        std::int32_t end;
    };
    // Mutable because GetTextRange is const and still has to log.
    mutable std::vector<Range> fetches;
    std::vector<Application> applications;
    std::vector<std::string> calls;
    // The second bit shows whether a caller puts back the whole mask or just ENM_CHANGE.
    std::uint32_t eventMask = ENM_CHANGE | 0x00080000;
    // Neither a position nor the usual -1, so an untouched selection can be told from one that was
    // set.
    Range selection{-2, -2};
    std::int32_t caretLineIndex = 0;
    std::int32_t caretLineLength = 0;

private:
    std::string m_text;
    std::vector<CHARFORMAT> m_formats;
};
