// The editor view's settings and tools: the font (section "Font"), word wrap ("Settings",
// "AutoWrap"), find and replace, and the command prompt.

#include "editor/find_replace_dlg.h"
#include "editor/font_dlg.h"
#include "editor/quill_doc.h"
#include "editor/quill_view.h"
#include "platform/document.h"
#include "platform/profile_store.h"
#include "platform/terminal.h"

#include <QFileInfo>
#include <QFontDatabase>

namespace {
const QString kFont = QStringLiteral("Font");
const QString kSettings = QStringLiteral("Settings");
const QString kAutoWrap = QStringLiteral("AutoWrap");
const QString kLineNumbers = QStringLiteral("LineNumbers");
const QString kNotFound = QStringLiteral("没有找到你提供的字符串！");
const QString kWrapAtEnd = QStringLiteral("已到达文件末尾，是否从头继续查找？");
const QString kWrapAtStart = QStringLiteral("已到达文件开头，是否从末尾继续查找？");

// What a stored font may hold; anything else falls back to the default of that field, so a
// damaged settings file still gives a readable editor.
constexpr std::uint32_t kKnownEffects =
    CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT | CFE_PROTECTED | CFE_AUTOCOLOR;
constexpr int kMinHeight = 20;   // 1 point in twips
constexpr int kMaxHeight = 1440; // 72 points
constexpr int kDefaultHeight = 180;
const QString kDefaultFace = QStringLiteral("Tahoma");

// Marks which CHARFORMAT members count; CreateEdit fills in a value for each of them before the
// format reaches the control.
constexpr std::uint32_t kFontMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                                    CFM_CHARSET | CFM_OFFSET | CFM_FACE | CFM_COLOR | CFM_SIZE;

// FR_DOWN is set for both directions: OnFindNext searches upward by calling FindTextBackward, not
// by leaving this flag out.
std::uint32_t SearchFlags(bool matchCase, bool wholeWord) {
    return FR_DOWN | (matchCase ? FR_MATCHCASE : 0) | (wholeWord ? FR_WHOLEWORD : 0);
}
} // namespace

// The widget and its font from the settings (read once, when the view is created).
void CQuillView::CreateEdit() {
    auto* edit = new CRichEditCtrl;
    m_pEdit = edit;
    edit->SetSink(this);
    edit->SetCompletionHelp([this](const QString& word) { return CompletionHelpFor(word); });
    QObject::connect(edit, &QObject::destroyed, [this] { OnDestroy(); });

    IProfileStore* store = AfxGetProfileStore();
    auto number = [store](const char* key, int defaultValue) {
        const QString name = QString::fromLatin1(key);
        return store ? store->GetProfileInt(kFont, name, defaultValue)
                     : static_cast<unsigned>(defaultValue);
    };
    CHARFORMAT format;
    format.dwMask = kFontMask;
    format.yOffset = 0;
    const unsigned effects = number("Effects", 0);
    format.dwEffects = (effects & ~kKnownEffects) == 0 ? effects : 0;
    const auto height = static_cast<std::int32_t>(number("Height", kDefaultHeight));
    format.yHeight = height >= kMinHeight && height <= kMaxHeight ? height : kDefaultHeight;
    format.bCharSet = static_cast<std::uint8_t>(number("CharSet", 0));
    format.bPitchAndFamily = static_cast<std::uint8_t>(number("Pitch", 0));
    format.crTextColor = number("Color", 0);
    QString face = store ? store->GetProfileString(kFont, QStringLiteral("Font Name"), kDefaultFace)
                         : kDefaultFace;
    if (face != kDefaultFace && !QFontDatabase::hasFamily(face)) face = kDefaultFace;
    format.SetFaceName(face.toStdString());
    edit->SetDefaultCharFormat(format);
    m_colorizer.m_fmtBase.yHeight = format.yHeight;
    m_colorizer.m_fmtBase.SetFaceName(format.FaceName());
    edit->ShowLineNumbers(!store || store->GetProfileInt(kSettings, kLineNumbers, 1) != 0);
}

void CQuillView::OnInitialUpdate() {
    IProfileStore* store = AfxGetProfileStore();
    m_nWordWrap = store ? static_cast<int>(store->GetProfileInt(kSettings, kAutoWrap, 1)) : 1;
    WrapChanged();
    // After New and Open the student types into the new text.
    GetRichEditCtrl().setFocus();
}

void CQuillView::OnDestroy() {
    // A second call does nothing, so the wrap setting is written at most once per view.
    if (m_bDestroyed) return;
    m_bDestroyed = true;
    if (IProfileStore* store = AfxGetProfileStore())
        store->WriteProfileInt(kSettings, kAutoWrap, m_nWordWrap != 0 ? 1 : 0);
}

// ---- Font -----------------------------------------------------------------------------

void CQuillView::OnViewFont() {
    CFontDlg dialog(GetRichEditCtrl().GetDefaultCharFormat(), m_pEdit);
    if (dialog.exec() != QDialog::Accepted) return;
    ApplyFont(dialog.GetCharFormat());
}

void CQuillView::ApplyFont(const CHARFORMAT& format) {
    CRichEditCtrl& edit = GetRichEditCtrl();
    edit.SetDefaultCharFormat(format);
    // A copy: recolouring below adds styles to the widget's table, which may move the
    // default format that a reference would still point at.
    const CHARFORMAT applied = edit.GetDefaultCharFormat();
    m_colorizer.m_fmtBase.yHeight = applied.yHeight;
    m_colorizer.m_fmtBase.SetFaceName(applied.FaceName());
    RecolorAll();
    IProfileStore* store = AfxGetProfileStore();
    if (!store) return;
    store->WriteProfileInt(kFont, QStringLiteral("Effects"), static_cast<int>(applied.dwEffects));
    store->WriteProfileInt(kFont, QStringLiteral("Height"), applied.yHeight);
    store->WriteProfileInt(kFont, QStringLiteral("CharSet"), applied.bCharSet);
    store->WriteProfileInt(kFont, QStringLiteral("Pitch"), applied.bPitchAndFamily);
    store->WriteProfileInt(kFont, QStringLiteral("Color"), static_cast<int>(applied.crTextColor));
    store->WriteProfileString(kFont, QStringLiteral("Font Name"),
                              QString::fromStdString(std::string(applied.FaceName())));
}

// ---- Word wrap ------------------------------------------------------------------------

void CQuillView::WrapChanged() {
    GetRichEditCtrl().SetWordWrap(m_nWordWrap != 0);
}

void CQuillView::OnEditAutoWrap() {
    // Changes only the member and the control; the store gets the value in OnDestroy. The line
    // number setting, in contrast, is written at each toggle.
    m_nWordWrap = m_nWordWrap == 0 ? 1 : 0;
    WrapChanged();
}

void CQuillView::OnUpdateEditAutoWrap(CCmdUI* ui) {
    ui->SetCheck(m_nWordWrap != 0 ? 1 : 0);
}

// ---- Line numbers ---------------------------------------------------------------------

void CQuillView::OnViewLineNumbers() {
    CRichEditCtrl& edit = GetRichEditCtrl();
    edit.ShowLineNumbers(!edit.LineNumbersShown());
    if (IProfileStore* store = AfxGetProfileStore())
        store->WriteProfileInt(kSettings, kLineNumbers, edit.LineNumbersShown() ? 1 : 0);
}

void CQuillView::OnUpdateViewLineNumbers(CCmdUI* ui) {
    ui->SetCheck(GetRichEditCtrl().LineNumbersShown() ? 1 : 0);
}

// ---- Find and replace -----------------------------------------------------------------

void CQuillView::ShowFindReplace(bool replace) {
    CFindReplaceDlg* dialog = m_pFindDlg.data();
    // A dialog is either for finding or for replacing, so asking for the other kind deletes the
    // open one and builds a new one. Asking for the same kind reuses it.
    if (dialog && dialog->IsReplace() != replace) {
        delete dialog;
        dialog = nullptr;
    }
    if (!dialog) {
        dialog = new CFindReplaceDlg(this, replace, &GetRichEditCtrl());
        m_pFindDlg = dialog;
    }
    const QByteArray selected = GetRichEditCtrl().GetSelText();
    // A selection that runs over a line break is not offered as search text; the dialog then keeps
    // the text it has.
    if (!selected.isEmpty() && !selected.contains('\r'))
        dialog->SetFindText(QString::fromUtf8(selected));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void CQuillView::OnEditFind() {
    ShowFindReplace(false);
}
void CQuillView::OnEditReplace() {
    ShowFindReplace(true);
}

// Down searches from the selection's end to the end of the text, up from the selection's
// start back to the beginning. When that part holds no match, the user is asked once
// whether to go on from the other end; a text found nowhere gives the not-found message.
bool CQuillView::OnFindNext(const QString& text, bool searchDown, bool matchCase, bool wholeWord) {
    CRichEditCtrl& edit = GetRichEditCtrl();
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    const QByteArray what = text.toUtf8();
    const std::uint32_t flags = SearchFlags(matchCase, wholeWord);
    const std::int32_t length = edit.GetTextLength();
    std::int32_t matchEnd = 0;
    // Down runs from the given position to the end of the text, up from it to position 0. A
    // negative result means no match; otherwise matchEnd holds the end of the match for SetSel.
    auto search = [&](std::int32_t from) {
        return searchDown ? edit.FindText(flags, from, length, what, &matchEnd)
                          : edit.FindTextBackward(flags, from, 0, what, &matchEnd);
    };
    // Starting at the far edge of the selection steps past the match selected by the previous
    // call, which would otherwise be found again.
    std::int32_t found = search(searchDown ? end : start);
    // True when the first search already covered the whole text, as with the caret at 0 searching
    // down. Asking to go on from the other end would then be pointless, so the not-found message
    // comes at once.
    const bool wholeTextSearched = searchDown ? end == 0 : start == length;
    if (found < 0 && !wholeTextSearched &&
        DocMessageBox(searchDown ? kWrapAtEnd : kWrapAtStart, PromptButtons::YesNo) !=
            PromptAnswer::Yes)
        return false;
    // The second search covers the whole text, not just the part skipped before. With 100 bytes
    // and a selection from 40 to 45, down searches 45 to 100 and then 0 to 100, so a match
    // reaching across position 45 is found too.
    if (found < 0 && !wholeTextSearched) found = search(searchDown ? 0 : length);
    if (found < 0) {
        DocMessageBox(kNotFound);
        return false;
    }
    edit.SetSel(found, matchEnd);
    return true;
}

void CQuillView::OnReplaceSel(const QString& text, bool searchDown, bool matchCase, bool wholeWord,
                              const QString& replacement) {
    OnFindNext(text, searchDown, matchCase, wholeWord);
    CRichEditCtrl& edit = GetRichEditCtrl();
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    if (start != end) edit.ReplaceSel(replacement.toUtf8());
}

void CQuillView::OnReplaceAll(const QString& text, const QString& replacement, bool matchCase,
                              bool wholeWord) {
    CRichEditCtrl& edit = GetRichEditCtrl();
    std::int32_t start = 0, end = 0;
    edit.GetSel(start, end);
    // One undo step, one change notification and one colouring of the changed lines.
    if (edit.ReplaceAll(SearchFlags(matchCase, wholeWord), end, text.toUtf8(),
                        replacement.toUtf8()) == 0)
        DocMessageBox(kNotFound);
}

// ---- Command prompt -------------------------------------------------------------------

void CQuillView::OnViewCmdPrompt() {
    // A document without a path has no folder to open. OnUpdateViewCmdPrompt disables the command
    // under the same condition.
    if (!m_pDocument || m_pDocument->GetPathName().isEmpty()) return;
    // absolutePath drops the file name: /work/a.asm opens the terminal in /work.
    OpenTerminalIn(QFileInfo(m_pDocument->GetPathName()).absolutePath());
}

void CQuillView::OnUpdateViewCmdPrompt(CCmdUI* ui) {
    ui->Enable(m_pDocument && !m_pDocument->GetPathName().isEmpty());
}
