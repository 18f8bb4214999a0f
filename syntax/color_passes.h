#pragma once
// The view's two colouring passes over its editor widget:
//   RecolorAllPass       the whole text, with undo recording, the change notification and
//                        repainting held back; the widget repaints once at the end and the
//                        caret is left at position 0 with nothing selected.
//   RecolorCaretLinePass the caret's line and the one element after it (its CR); the caller
//                        (the view's change handler) saves the selection before and restores
//                        it afterwards.
//   RecolorRangePass     the whole lines that hold [start, end), for edits that reach
//                        beyond the caret's line (Replace All, Undo, Redo); the selection
//                        is the caller's, as with the caret-line pass.
// Each suspension is undone before a pass returns, also when the scan throws.

#include "platform/core/color_pass_control.h"
#include "syntax/colorizer.h"

void RecolorAllPass(const CAsmColorizer& colorizer, IColorPassControl& control);
void RecolorCaretLinePass(const CAsmColorizer& colorizer, IColorPassControl& control);
void RecolorRangePass(const CAsmColorizer& colorizer, IColorPassControl& control,
                      std::int32_t start, std::int32_t end);
