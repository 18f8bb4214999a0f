#pragma once
// Source files on disk and the editor's text: the widget holds UTF-8 with a single CR per
// line break. A file that is valid UTF-8 is kept as it is (with its byte-order mark, if
// any); any other file is read as GB18030. A file that GB18030 cannot hold byte for byte
// (another 8-bit code page) is read one byte to one character (Latin-1), so that saving
// it changes none of the bytes the user left alone. Saving writes the encoding the file
// was read in, with CR LF line breaks; a Latin-1 file whose text no longer fits Latin-1
// is written as UTF-8 rather than lose characters.

#include <QByteArray>
#include <QString>

enum class SourceEncoding { Utf8, Utf8Bom, Gb18030, Latin1 };

struct DecodedSource {
    bool ok = false;
    bool notText = false; // the file holds a NUL byte
    SourceEncoding encoding = SourceEncoding::Utf8;
    QByteArray text; // UTF-8, CR line breaks
};

DecodedSource DecodeSourceFile(const QByteArray& bytes);
QByteArray EncodeSourceFile(const QByteArray& text, SourceEncoding encoding);

// CR LF, lone CR and lone LF each become one CR.
QByteArray ToWidgetLineBreaks(const QByteArray& text);
