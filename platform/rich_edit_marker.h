#pragma once
// The steps every set of line marks takes to make its markers and its symbol margin.

class CRichEditCtrl;

// Gives `marker` its symbol (an SC_MARK_… value) and its colours (0x00BBGGRR).
void DefineMarker(CRichEditCtrl& edit, int marker, long symbol, long fore, long back);

// Makes `margin` a symbol margin that shows the markers in `mask`.
void SetSymbolMargin(CRichEditCtrl& edit, int margin, unsigned long mask);
