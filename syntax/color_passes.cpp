#include "syntax/color_passes.h"

namespace {

class UndoSuspension {
public:
    explicit UndoSuspension(IColorPassControl& control) : m_control(control) {
        m_control.SuspendUndo();
    }
    ~UndoSuspension() { m_control.ResumeUndo(); }
    UndoSuspension(const UndoSuspension&) = delete;
    UndoSuspension& operator=(const UndoSuspension&) = delete;

private:
    IColorPassControl& m_control;
};

// Change notification off and repainting off for the whole-text pass; back on, with one
// repaint, when it ends.
class QuietWidget {
public:
    explicit QuietWidget(IColorPassControl& control)
        : m_control(control), m_mask(control.GetEventMask()) {
        m_control.SetEventMask(m_mask & ~ENM_CHANGE);
        m_control.SetRedraw(false);
    }
    ~QuietWidget() {
        m_control.SetRedraw(true);
        m_control.RedrawNow();
        m_control.SetEventMask(m_mask | ENM_CHANGE);
    }
    QuietWidget(const QuietWidget&) = delete;
    QuietWidget& operator=(const QuietWidget&) = delete;

private:
    IColorPassControl& m_control;
    std::uint32_t m_mask;
};

} // namespace

void RecolorAllPass(const CAsmColorizer& colorizer, IColorPassControl& control) {
    UndoSuspension undo(control);
    QuietWidget quiet(control);
    colorizer.ColorRange(0, -1, control);
    control.SetSel(0, 0);
}

void RecolorCaretLinePass(const CAsmColorizer& colorizer, IColorPassControl& control) {
    UndoSuspension undo(control);
    const std::int32_t length = control.CaretLineLength();
    const std::int32_t first = control.CaretLineIndex();
    colorizer.ColorRange(first, first + length + 1, control);
}

void RecolorRangePass(const CAsmColorizer& colorizer, IColorPassControl& control,
                      std::int32_t start, std::int32_t end) {
    UndoSuspension undo(control);
    colorizer.ColorRange(start, end, control);
}
