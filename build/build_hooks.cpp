#include "build/build_hooks.h"

void BuildReceiveOutput(CQuillView* view, const QByteArray& text) {
    (void)view;
    (void)text;
}
