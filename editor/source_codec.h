#pragma once
// Source files on disk and the editor's text: the widget holds UTF-8 with a single CR per
// line break. A file that is valid UTF-8 is kept as it is (with its byte-order mark, if
// any); any other file is read as GB18030. A file that GB18030 cannot hold byte for byte
// (another 8-bit code page) is read one byte to one character (Latin-1), so that saving
// it changes none of the bytes the user left alone. Saving writes the encoding the file
// was read in, with CR LF line breaks. A Latin-1 file whose text no longer fits Latin-1
// is written as UTF-8 rather than lose characters, but the editor asks first (see
// Latin1Gbk for the other answer).

#include <QByteArray>
#include <QString>

// Latin1Gbk: a file read as Latin-1 that takes characters beyond it; the characters
// Latin-1 holds stay the bytes they were, the others are written in GBK.
enum class SourceEncoding { Utf8, Utf8Bom, Gb18030, Latin1, Latin1Gbk };

struct DecodedSource {
    bool ok = false;
    bool notText = false; // the file holds a NUL byte
    SourceEncoding encoding = SourceEncoding::Utf8;
    QByteArray text; // UTF-8, CR line breaks
};

DecodedSource DecodeSourceFile(const QByteArray& bytes);
QByteArray EncodeSourceFile(const QByteArray& text, SourceEncoding encoding);

// Whether the widget text `text` can be written in `encoding` byte for byte as read:
// false for a Latin-1 file that now holds characters beyond Latin-1.
bool FitsSourceEncoding(const QByteArray& text, SourceEncoding encoding);
// Whether every character of `text` beyond Latin-1 has a GBK form.
bool FitsLatin1WithGbk(const QByteArray& text);

// The position (a byte of the UTF-8 widget text) of the first character that GBK has no
// form for, or -1 when GBK holds the whole text.
qsizetype FirstBeyondGbk(const QByteArray& text);

// CR LF, lone CR and lone LF each become one CR.
QByteArray ToWidgetLineBreaks(const QByteArray& text);
