#include "editor/source_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {
const QByteArray kBom("\xEF\xBB\xBF");

bool IsValidUtf8(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end of the input an error; otherwise the decoder
    // would hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result is turned into a QString, so this variable is needed
    // for hasError() to mean anything.
    const QString text = decoder.decode(bytes);
    (void)text;
    return !decoder.hasError();
}
bool FitsLatin1(const QString& characters) {
    return std::all_of(characters.begin(), characters.end(),
                       [](QChar c) { return c.unicode() <= 0xFF; });
}

// The GBK bytes of one character beyond Latin-1, or empty when GBK has none: GBK is the
// two-byte part of GB18030.
QByteArray GbkOf(const QString& character) {
    QStringEncoder encoder("GB18030");
    const QByteArray bytes = encoder.encode(character);
    // GB18030 writes characters outside GBK in four bytes, so the length tells the two apart.
    if (encoder.hasError() || bytes.size() != 2) return QByteArray();
    return bytes;
}

// Each character Latin-1 holds as its byte, the others in GBK.
QByteArray EncodeLatin1Gbk(const QString& characters) {
    QByteArray out;
    out.reserve(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QChar c = characters[i];
        if (c.unicode() <= 0xFF) {
            out.append(char(c.unicode()));
            continue;
        }
        // A character above U+FFFF takes two QChars, which must be encoded together; the step at
        // the end of the loop skips the second one.
        const qsizetype length = c.isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
        const QByteArray gbk = GbkOf(characters.mid(i, length));
        // Characters without a two-byte form become a question mark; FitsLatin1WithGbk finds the
        // same ones beforehand.
        out.append(gbk.isEmpty() ? QByteArray("?") : gbk);
        i += length - 1;
    }
    return out;
}
} // namespace

bool FitsSourceEncoding(const QByteArray& text, SourceEncoding encoding) {
    return encoding != SourceEncoding::Latin1 || FitsLatin1(QString::fromUtf8(text));
}

bool FitsLatin1WithGbk(const QByteArray& text) {
    const QString characters = QString::fromUtf8(text);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QChar c = characters[i];
        if (c.unicode() <= 0xFF) continue;
        const qsizetype length = c.isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
        if (GbkOf(characters.mid(i, length)).isEmpty()) return false;
        i += length - 1;
    }
    return true;
}

qsizetype FirstBeyondGbk(const QByteArray& text) {
    for (qsizetype pos = 0; pos < text.size();) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        if (lead < 0x80) {
            ++pos;
            continue;
        }
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (GbkOf(QString::fromUtf8(text.mid(pos, length))).isEmpty()) return pos;
        pos += length;
    }
    return -1;
}

QByteArray ToWidgetLineBreaks(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.append('\r');
            // The LF of a CR LF pair is skipped, as its CR is already written: "a\r\nb\n" becomes
            // "a\rb\r".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out.append('\r');
        } else {
            out.append(c);
        }
    }
    return out;
}

DecodedSource DecodeSourceFile(const QByteArray& bytes) {
    DecodedSource result;
    // This also refuses UTF-16 files with ASCII characters, since each of those has a zero byte.
    if (bytes.contains('\0')) {
        result.notText = true;
        return result;
    }
    // UTF-8 goes first because its rules are strict and text in another encoding seldom passes by
    // chance. Pure ASCII ends here too. The mark is cut from the text, and EncodeSourceFile puts
    // it back.
    if (IsValidUtf8(bytes)) {
        const bool bom = bytes.startsWith(kBom);
        result.encoding = bom ? SourceEncoding::Utf8Bom : SourceEncoding::Utf8;
        result.text = ToWidgetLineBreaks(bom ? bytes.mid(kBom.size()) : bytes);
    } else {
        QStringDecoder decoder("GB18030");
        QString text = decoder.decode(bytes);
        QStringEncoder encoder("GB18030");
        // Decoding without an error is not enough: bytes that encode back differently would change
        // on an untouched save. Latin-1 has a character for each byte value, so the fallback
        // cannot fail.
        if (!decoder.hasError() && QByteArray(encoder.encode(text)) == bytes) {
            result.encoding = SourceEncoding::Gb18030;
        } else {
            text = QString::fromLatin1(bytes);
            result.encoding = SourceEncoding::Latin1;
        }
        result.text = ToWidgetLineBreaks(text.toUtf8());
    }
    result.ok = true;
    return result;
}

QByteArray EncodeSourceFile(const QByteArray& text, SourceEncoding encoding) {
    QByteArray crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        // Going byte by byte is enough, because the bytes of a longer UTF-8 character are all 0x80
        // or above and cannot be mistaken for a CR.
        if (c == '\r')
            crlf.append("\r\n");
        else
            crlf.append(c);
    }
    switch (encoding) {
    case SourceEncoding::Utf8:
        return crlf;
    case SourceEncoding::Utf8Bom:
        return kBom + crlf;
    case SourceEncoding::Gb18030: {
        QStringEncoder encoder("GB18030");
        return encoder.encode(QString::fromUtf8(crlf));
    }
    case SourceEncoding::Latin1: {
        const QString characters = QString::fromUtf8(crlf);
        return FitsLatin1(characters) ? characters.toLatin1() : crlf;
    }
    case SourceEncoding::Latin1Gbk:
        return EncodeLatin1Gbk(QString::fromUtf8(crlf));
    }
    return crlf;
}
