#pragma once
// Taking the editor to the source line an assembler message names.

#include "build/build_context.h"

// Scrolls the editor so that the message's line (counted from 0 in the text as it was
// compiled, and followed through the edits since) is the fourth visible row, or as far as
// the top allows, and selects that whole line with its line break.
void GoToMessageLine(IBuildEditor& editor, int messageLine);
