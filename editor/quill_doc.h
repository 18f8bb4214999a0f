#pragma once
// The source document: path, title and modified flag of the one assembly file. It holds
// no text; Open and Save move the file's bytes between the file and the view's widget.

#include "editor/file_save.h"
#include "platform/document.h"

#include <QString>
#include <memory>

class CQuillView;
class QObject;

class CQuillDoc : public CDocument {
public:
    CQuillDoc();
    ~CQuillDoc() override;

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

    // The window is active again: when another program changed the file meanwhile, the
    // user chooses between reloading it and ignoring the change.
    void OnActivateWindow();

private:
    // Names what an unfinished save of `path` left behind, if anything.
    static void TellOfUnfinishedSaves(const QString& path);
    // Before saving over `path`: when another program changed it since it was read or last
    // saved, asks. False: nothing is to be written (cancelled, or reloaded from the disk).
    bool CheckDiskBeforeSave(const QString& path);
    // Reads the file again as it is on disk; the editor's changes go.
    bool ReloadFromDisk();
    FileStamp StampOfPath() const;

    FileStamp m_diskStamp;    // the file as last read or saved
    FileStamp m_ignoredStamp; // a change the user chose to ignore: not asked about again
    bool m_bAskingAboutDisk = false;
    std::unique_ptr<QObject> m_activationFilter; // calls OnActivateWindow
};
