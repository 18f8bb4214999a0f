#include "build/error_navigation.h"

#include "build/core/error_line.h"

#include <algorithm>

void GoToMessageLine(IBuildEditor& editor, int messageLine) {
    const int firstLine = editor.FirstVisibleLine();
    const build::NavigationRequest request =
        build::NavigationFor(messageLine, editor.LineShift(), firstLine);
    editor.SetFirstVisibleLine(std::max(0, firstLine + request.scrollBy));
    editor.SelectLines(request.selectFromLine, request.selectToLine);
}

bool GoToMessageOf(IBuildEditor& editor, const QString& outputLine) {
    const QByteArray line = outputLine.toUtf8();
    const auto messageLine = build::MessageLine(std::string_view(line.constData(), line.size()));
    if (!messageLine) return false;
    GoToMessageLine(editor, *messageLine);
    editor.Focus();
    return true;
}
