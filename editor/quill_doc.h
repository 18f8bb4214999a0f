#pragma once
// The source document: path, title and modified flag of the one assembly file. It holds
// no text; Open and Save move the file's bytes between the file and the view's widget.

#include "platform/document.h"

#include <QString>

class CQuillView;

class CQuillDoc : public CDocument {
public:
    CQuillDoc() = default;

    bool OnNewDocument() override;
    bool OnOpenDocument(const QString& path) override;
    bool OnSaveDocument(const QString& path) override;

    // Saves the title once a save (including a Save As rename) is complete.
    void OnSaveComplete() override;
    // Save As offers UTF-8 and GBK (what DOS programs print); GBK is refused for a text
    // with characters it has no form for. The choice holds for the file from then on.
    SaveEncodingChoice SaveEncodings() const override;
    bool ChooseSaveEncoding(int index) override;

    CQuillView* GetQuillView() const;

    // The template file for New: 1 is regular.tpl, any other choice simple.tpl.
    static QString TemplatePath(int type);

    bool m_bFreshOpen = false; // true after Open, false after every save
    QString m_strLastTitle; // title after the last New, Open or save; a cancelled New restores it

private:
    // Names what an unfinished save of `path` left behind, if anything.
    static void TellOfUnfinishedSaves(const QString& path);
};
