#include "build/error_navigation.h"

#include "build/core/error_line.h"

#include <algorithm>

void GoToMessageLine(IBuildEditor& editor, int messageLine) {
    const int firstLine = editor.FirstVisibleLine();
    // The message names a line of the text as it was compiled; the editor knows where that
    // line stands after the edits made since. The line-shift counter is only a record.
    const int target = editor.CurrentLineOf(messageLine);
    const build::NavigationRequest request = build::NavigationFor(target, 0, firstLine);
    editor.SetFirstVisibleLine(std::max(0, firstLine + request.scrollBy));
    editor.SelectLines(request.selectFromLine, request.selectToLine);
}
