// Completion while typing: after two characters of a word outside comments and strings,
// the keywords, registers and the text's own labels that start so, in the case the
// student types (upper when the typed letters are all upper), with a help line beside.
#include "editor/quill_view.h"
#include "syntax/keyword_lists.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

struct CompletionSources {
    std::function<QString(const QString&)> help;
    QStringList words; // upper case, sorted, each once
};

CompletionSources& Sources() {
    static CompletionSources sources;
    return sources;
}

bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@' || c == '$' || c == '?';
}

// The keyword tables as words: entries with a lower-case letter are patterns (CMPSn),
// not words.
QStringList KeywordWords() {
    QStringList words;
    for (const char* list : {kInstructionList, kDirectiveList, kRegisterList})
        for (const QString& word : QString::fromLatin1(list).split(QLatin1Char(',')))
            if (!word.isEmpty() && word == word.toUpper()) words.append(word);
    return words;
}

QStringList Merged(QStringList words) {
    for (QString& word : words) word = word.toUpper();
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

const QStringList& AllWords() {
    CompletionSources& sources = Sources();
    if (sources.words.isEmpty()) sources.words = Merged(KeywordWords());
    return sources.words;
}

} // namespace

void CQuillView::SetCompletionSources(std::function<QString(const QString& word)> help,
                                      const QStringList& extraWords) {
    CompletionSources& sources = Sources();
    sources.help = std::move(help);
    sources.words = Merged(KeywordWords() + extraWords);
}

QStringList CQuillView::LabelsOfText() const {
    // A name at a line's start, then a colon or one of the defining words.
    static const QRegularExpression definition(
        QStringLiteral("^[ \\t]*([A-Za-z_@$?][A-Za-z0-9_@$?]*)[ \\t]*(?::|[ \\t]+"
                       "(?:PROC|DB|DW|DD|DF|DQ|DT|EQU|LABEL|SEGMENT)\\b)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    CRichEditCtrl& edit = const_cast<CQuillView*>(this)->GetRichEditCtrl();
    // The widget's line break is a lone CR; the expression's lines end at LF.
    const QString text =
        QString::fromUtf8(edit.StreamOut()).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList& keywords = AllWords();
    QStringList labels;
    QSet<QString> seen;
    for (auto it = definition.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        const QString upper = name.toUpper();
        if (seen.contains(upper) || std::binary_search(keywords.begin(), keywords.end(), upper))
            continue;
        seen.insert(upper);
        labels.append(name);
    }
    return labels;
}

void CQuillView::OfferCompletion() {
    const QString typed = m_keyText;
    m_keyText.clear();
    if (typed.size() != 1 || typed[0].unicode() > 0x7f || !IsWordChar(typed[0].toLatin1())) return;
    CRichEditCtrl& edit = GetRichEditCtrl();
    if (edit.CompletionActive()) return; // the list filters itself as typing goes on
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    if (start != end) return;

    // The word before the caret, within its line.
    const std::int32_t lineStart = edit.LineIndex(edit.LineFromChar(start));
    const QByteArray before = edit.GetTextRange(lineStart, start);
    qsizetype from = before.size();
    while (from > 0 && IsWordChar(before[from - 1])) --from;
    const QByteArray word = before.mid(from);
    if (word.size() < 2 || (word[0] >= '0' && word[0] <= '9')) return;

    // Not in a comment or a string: the colouring of the caret's line is up to date.
    const COLORREF colour = edit.GetCharFormatAt(start - 1).crTextColor;
    if (colour == m_colorizer.CommentFormat().crTextColor ||
        colour == m_colorizer.StringFormat().crTextColor)
        return;

    const QString prefix = QString::fromLatin1(word);
    const bool upper = prefix == prefix.toUpper() && prefix != prefix.toLower();
    QStringList offered;
    for (const QString& keyword : AllWords())
        if (keyword.startsWith(prefix, Qt::CaseInsensitive))
            offered.append(upper ? keyword : keyword.toLower());
    for (const QString& label : LabelsOfText())
        if (label.startsWith(prefix, Qt::CaseInsensitive) &&
            label.compare(prefix, Qt::CaseInsensitive) != 0)
            offered.append(label);
    // A word typed out in full needs no list.
    if (offered.isEmpty() ||
        (offered.size() == 1 && offered.front().compare(prefix, Qt::CaseInsensitive) == 0))
        return;
    edit.ShowCompletion(static_cast<int>(word.size()), offered);
}

QString CQuillView::CompletionHelpFor(const QString& word) const {
    const QString upper = word.toUpper();
    if (const auto& help = Sources().help) {
        const QString line = help(upper);
        if (!line.isEmpty()) return line;
    }
    const QStringList& keywords = AllWords();
    if (std::binary_search(keywords.begin(), keywords.end(), upper)) return {};
    return QStringLiteral("本程序中定义的名字");
}
