#pragma once
// What the view's two colouring passes need of the editor widget beyond the scan itself:
// the whole-text pass (after a load, a paste or a font change) and the caret-line pass
// (after every change of the text). The passes (syntax/color_passes.h) call these in a
// fixed order; every suspension is undone before a pass returns.
//
// Over QScintilla (the editor layer's adapter):
//   SuspendUndo / ResumeUndo  nothing to do: styling never enters the undo history; an
//                             adapter that does record must keep the earlier history usable
//   GetEventMask/SetEventMask the adapter's own mask; while ENM_CHANGE is clear it does not
//                             forward textChanged / SCN_MODIFIED to the view (styling raises
//                             no text change anyway)
//   SetRedraw(false/true)     hold back / allow repainting (e.g. setUpdatesEnabled)
//   RedrawNow                 repaint the whole widget at once (viewport()->repaint())
//   SetSel                    SCI_SETSEL start, end (end -1: the end of the text); scrolls
//                             the caret into view
//   CaretLineIndex            SCI_POSITIONFROMLINE of the caret's line (the widget's own
//                             line count, wrapped rows included as the widget lays them out)
//   CaretLineLength           that line's length without its line break
//                             (SCI_GETLINEENDPOSITION - SCI_POSITIONFROMLINE)

#include "platform/core/text_control.h"

#include <cstdint>

// Notification-mask bit of the change notification.
constexpr std::uint32_t ENM_CHANGE = 0x00000001;

class IColorPassControl : public ITextControl {
public:
    // Stops and restarts the recording of undo steps; history recorded before stays usable.
    virtual void SuspendUndo() = 0;
    virtual void ResumeUndo() = 0;

    // The notification mask; ENM_CHANGE governs the change notification to the view.
    virtual std::uint32_t GetEventMask() const = 0;
    virtual void SetEventMask(std::uint32_t mask) = 0;

    // Stops (false) and allows (true) repainting.
    virtual void SetRedraw(bool enabled) = 0;
    // Invalidates, erases and repaints the whole widget at once.
    virtual void RedrawNow() = 0;

    // Selects start up to end (exclusive); 0 with 0 puts the caret at the start, nothing
    // selected; an end of -1 or beyond the text is the end of the text.
    virtual void SetSel(std::int32_t start, std::int32_t end) = 0;

    // First position of the line holding the caret, and that line's length without its
    // line break.
    virtual std::int32_t CaretLineIndex() const = 0;
    virtual std::int32_t CaretLineLength() const = 0;
};
