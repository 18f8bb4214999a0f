#pragma once
// The document base of the single-document scheme: path name, title, modified flag and
// the one view. The framework flows around it (save prompt, file dialogs, Save As) are
// in document.cpp; a concrete document overrides the On… handlers.

#include "platform/cmd_target.h"

#include <QString>
#include <QStringList>
#include <functional>

class CView;

// Buttons of a message box, and the answer.
enum class PromptButtons { Ok, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// The encodings a Save As offers beside the file name, and the one chosen (an index).
struct SaveEncodingChoice {
    QStringList names;
    int index = 0;
};

// The questions the document flows ask the user. Tests replace them.
struct DocumentPrompts {
    // A message box with the application's title; returns the button pressed.
    std::function<PromptAnswer(const QString& text, PromptButtons buttons)> messageBox;
    // A file dialog for source files ("ASM(*.asm)"); returns the path, empty on cancel.
    std::function<QString(bool open, const QString& suggestedName)> fileName;
    // With fileName replaced: the encoding chosen in the Save As dialog, given the current.
    std::function<int(const SaveEncodingChoice& choice)> saveEncoding;
};
DocumentPrompts& TheDocumentPrompts(); // empty members mean the real dialogs
PromptAnswer DocMessageBox(const QString& text, PromptButtons buttons = PromptButtons::Ok);
// With `encoding`, a Save As dialog also offers its names ("编码") and sets its index.
QString DocPromptFileName(bool open, const QString& suggestedName = QString(),
                          SaveEncodingChoice* encoding = nullptr);

class CDocument : public CCmdTarget {
public:
    CDocument() = default;
    ~CDocument() override = default;
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    // Handlers the framework calls; a concrete document overrides them.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const QString& path);
    virtual bool OnSaveDocument(const QString& path);
    virtual void DeleteContents() {}
    // Runs after a save has finished, including the new name a Save As gives.
    virtual void OnSaveComplete() {}

    // The framework flows: offer to save a modified document (false: the user cancelled),
    // Save (Save As while there is no path) and Save As (empty path: ask for one).
    virtual bool SaveModified();
    bool DoFileSave();
    bool DoSave(const QString& path, bool replace = true);
    // The encodings Save As offers for the document (none: no choice), and taking the
    // user's choice, which the document may refuse (false: nothing is saved).
    virtual SaveEncodingChoice SaveEncodings() const { return {}; }
    virtual bool ChooseSaveEncoding(int index) {
        (void)index;
        return true;
    }

    // Save and Save As.
    bool OnCmdMsg(unsigned id, CCmdUI* ui) override;

    // The title of a document without a file.
    static QString UntitledTitle();

    const QString& GetPathName() const { return m_strPathName; }
    virtual void SetPathName(const QString& path, bool addToRecentList = true);
    const QString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(const QString& title);
    bool IsModified() const { return m_bModified; }
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    // The one view (the single-document scheme has exactly one).
    CView* GetView() const { return m_pView; }
    void SetView(CView* view) { m_pView = view; }

protected:
    QString m_strPathName;
    QString m_strTitle;
    bool m_bModified = false;
    CView* m_pView = nullptr;
};
