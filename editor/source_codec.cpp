#include "editor/source_codec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {
const QByteArray kBom("\xEF\xBB\xBF");

bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    (void)text;
    return !decoder.hasError();
}
} // namespace

QByteArray ToWidgetLineBreaks(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.append('\r');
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
    if (bytes.contains('\0')) {
        result.notText = true;
        return result;
    }
    if (IsValidUtf8(bytes)) {
        const bool bom = bytes.startsWith(kBom);
        result.encoding = bom ? SourceEncoding::Utf8Bom : SourceEncoding::Utf8;
        result.text = ToWidgetLineBreaks(bom ? bytes.mid(kBom.size()) : bytes);
    } else {
        QStringDecoder decoder("GB18030");
        QString text = decoder.decode(bytes);
        QStringEncoder encoder("GB18030");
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
        const bool fits = std::all_of(characters.begin(), characters.end(),
                                      [](QChar c) { return c.unicode() <= 0xFF; });
        return fits ? characters.toLatin1() : crlf;
    }
    }
    return crlf;
}
