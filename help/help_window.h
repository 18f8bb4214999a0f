#pragma once
// The help window: a small window beside the editor that shows one help page at a time,
// with links between pages and back to the index. It never blocks the editor.

#include "help/core/help_pages.h"

#include <QWidget>

class QTextBrowser;

// The pages built into the program, read once.
const help::Library& HelpLibrary();

class CHelpWnd : public QWidget {
    Q_OBJECT
public:
    explicit CHelpWnd(QWidget* owner);

    // Shows the page with that key (the index for none); for a word with no page, says so
    // and offers the nearest keys as links. Raises the window.
    void ShowTopic(const QString& key);
    // The key of the page shown ("INDEX" for the index; empty when a word had no page).
    QString CurrentKey() const { return m_current; }
    QTextBrowser* Browser() const { return m_pBrowser; }

    static constexpr const char* kIndexKey = "INDEX";

private:
    void OnLink(const QUrl& url);
    void ShowNoPage(const QString& key);
    void PlaceBesideOwner();

    QTextBrowser* m_pBrowser;
    QString m_current;
    bool m_bPlaced = false;
};
