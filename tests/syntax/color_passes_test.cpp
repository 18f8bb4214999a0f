// The two view passes: what they scan, and that every suspension is undone in order.

#include "recording_control.h"
#include "syntax/color_passes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

// How many formats a scan applies depends on its tokens, so they are dropped where only the order
// of the other calls matters.
std::vector<std::string> WithoutFormats(const std::vector<std::string>& calls) {
    std::vector<std::string> rest;
    for (const std::string& call : calls)
        if (call != "format") rest.push_back(call);
    return rest;
}

TEST(RecolorAllPass, ColoursEverythingQuietlyAndLeavesTheCaretAtTheStart) {
    CAsmColorizer colorizer;
    RecordingControl control("start: MOV AX,1\r; done\rINT 21h");
    control.SetSel(5, 9);
    control.calls.clear();
    RecolorAllPass(colorizer, control);

    // The label and its space take seven base letters, MOV is 7 to 9, the comment 16 to 21, and
    // its CR at 22 is base again.
    EXPECT_EQ(control.ColourMap(), ".......KKK......CCCCCC.KKK....");
    const std::vector<std::string> expected = {"suspend-undo", "notify-off", "redraw-off",
                                               "select",       "redraw-on",  "repaint",
                                               "notify-on",    "resume-undo"};
    EXPECT_EQ(WithoutFormats(control.calls), expected);
    EXPECT_EQ(control.calls[3], "format"); // the scan runs with everything held back
    EXPECT_EQ(control.selection.start, 0);
    EXPECT_EQ(control.selection.end, 0);
    EXPECT_EQ(control.eventMask, ENM_CHANGE | 0x00080000u); // other bits kept
}

TEST(RecolorAllPass, TurnsTheChangeNotificationOnAfterwards) {
    CAsmColorizer colorizer;
    RecordingControl control("NOP");
    // ENM_CHANGE is 1 and starts out off: 2 | 1 gives 3, so the pass sets the bit whatever it was,
    // rather than restoring the old mask.
    control.eventMask = 0x00000002;
    RecolorAllPass(colorizer, control);
    EXPECT_EQ(control.eventMask, 0x00000003u);
}

TEST(RecolorCaretLinePass, ColoursTheCaretLineAndItsLineBreakOnly) {
    CAsmColorizer colorizer;
    RecordingControl control("DB 'x\rmov ax,'a\rRET");
    // The line starts at 6, and 6 + 9 = 15 is its CR, which the pass includes. The scan starts
    // fresh at 6, so the quote open since 3 does not reach mov.
    control.caretLineIndex = 6;
    control.caretLineLength = 9;
    RecolorCaretLinePass(colorizer, control);
    // The quote left open on the caret line takes the CR; other lines stay untouched.
    EXPECT_EQ(control.ColourMap(), "??????KKK....SSS???");
    const std::vector<std::string> expected = {"suspend-undo", "resume-undo"};
    EXPECT_EQ(WithoutFormats(control.calls), expected);
    EXPECT_EQ(control.selection.start, -2); // the selection is the caller's business
}

TEST(RecolorCaretLinePass, LastLineWithoutLineBreak) {
    CAsmColorizer colorizer;
    RecordingControl control("NOP\rjmp x");
    // 4 + 5 = 9 is already the end of the text, so there is no CR to include.
    control.caretLineIndex = 4;
    control.caretLineLength = 5;
    RecolorCaretLinePass(colorizer, control);
    EXPECT_EQ(control.ColourMap(), "????KKK..");
}

TEST(RecolorCaretLinePass, AfterEnterSplitsAKeywordOnlyTheCaretLineChanges) {
    CAsmColorizer colorizer;
    RecordingControl control("MOV AX");
    RecolorAllPass(colorizer, control);
    // Enter after "MO": the editor inserts a CR, the formats move with their characters.
    RecordingControl split("MO\rV AX");
    // Gives M and O the format they had as part of MOV; the CR and the rest start untouched.
    split.ApplyCharFormat(0, 2, colorizer.MatchKeyword("MOV", 0)->format);
    split.caretLineIndex = 3;
    split.caretLineLength = 4;
    RecolorCaretLinePass(colorizer, split);
    // MO keeps its keyword colour though it is no keyword any more, since the pass covers only 3
    // to 6, where "V AX" becomes base.
    EXPECT_EQ(split.ColourMap(), "KK?....");
}

class ThrowingControl : public RecordingControl {
public:
    using RecordingControl::RecordingControl;
    // The scan gets its text here, so the failure comes while the suspensions are in force.
    std::int32_t GetTextRange(std::int32_t, std::int32_t, char*, std::int32_t) const override {
        throw std::bad_alloc();
    }
};

TEST(Passes, UndoEverySuspensionWhenTheScanThrows) {
    CAsmColorizer colorizer;
    ThrowingControl control("NOP");
    control.eventMask = 0;
    EXPECT_THROW(RecolorAllPass(colorizer, control), std::bad_alloc);
    // No format and no select: the text is fetched before anything is applied, and the throw skips
    // the caret move. The undoing runs in the reverse order of the suspending.
    const std::vector<std::string> expected = {"suspend-undo", "notify-off", "redraw-off",
                                               "redraw-on",    "repaint",    "notify-on",
                                               "resume-undo"};
    EXPECT_EQ(control.calls, expected);

    control.calls.clear();
    EXPECT_THROW(RecolorCaretLinePass(colorizer, control), std::bad_alloc);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"suspend-undo", "resume-undo"}));
}

} // namespace
