#include "help/help_window.h"

#include "help/core/help_suggest.h"

#include <QFile>
#include <QResource>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

static void InitHelpResources() {
    Q_INIT_RESOURCE(help_pages); // the pages live in this static library
}

const help::Library& HelpLibrary() {
    static const help::Library library = [] {
        InitHelpResources();
        help::Library pages;
        // The index first, then the pages in a fixed order.
        for (const char* name : {"index.md", "instructions.md", "directives.md", "registers.md",
                                 "interrupts.md", "dos.md", "bios.md", "messages.md"}) {
            QFile file(QStringLiteral(":/help/") + QString::fromLatin1(name));
            if (!file.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = file.readAll();
            pages.Parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        }
        return pages;
    }();
    return library;
}

CHelpWnd::CHelpWnd(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setWindowTitle(QStringLiteral("Quill 帮助"));
    setObjectName(QStringLiteral("helpWindow"));
    m_pBrowser = new QTextBrowser(this);
    m_pBrowser->setOpenLinks(false);
    connect(m_pBrowser, &QTextBrowser::anchorClicked, this, &CHelpWnd::OnLink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pBrowser);
    resize(520, 560);
    // Esc puts the window away; F1 in the editor brings it back.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::hide);
}

void CHelpWnd::ShowTopic(const QString& key) {
    const help::Library& library = HelpLibrary();
    const help::Page* page = key.isEmpty() ? nullptr : library.Find(key.toStdString());
    if (!page && !key.isEmpty()) {
        ShowNoPage(key);
        return;
    }
    if (!page) page = library.Find(kIndexKey);
    m_current = page ? QString::fromStdString(page->keys.front()) : QString();
    std::string text = page ? help::Render(*page) : std::string("# 没有帮助页\n");
    if (m_current != QLatin1String(kIndexKey)) text += "\n\n---\n\n[帮助索引](help:INDEX)\n";
    m_pBrowser->setMarkdown(QString::fromStdString(text));
    setWindowTitle(QStringLiteral("Quill 帮助 - %1")
                       .arg(QString::fromStdString(page ? page->title : std::string())));
    if (!m_bPlaced) PlaceBesideOwner();
    show();
    raise();
}

// A word with no page: say so, and offer the pages it may have meant as links.
void CHelpWnd::ShowNoPage(const QString& key) {
    m_current.clear();
    QString text = QStringLiteral("# 没有“%1”的帮助页\n\n").arg(key);
    const std::vector<std::string> near = help::ClosestKeys(HelpLibrary(), key.toStdString());
    if (near.empty()) {
        text += QStringLiteral("它不是指令、伪指令或寄存器的名字，可能是程序里自己起的名字"
                               "（标号、变量、段名），也可能写错了。\n");
    } else {
        QStringList links;
        for (const std::string& k : near)
            links +=
                QStringLiteral("[%1](help:%2)")
                    .arg(QString::fromStdString(k),
                         QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(k))));
        text += QStringLiteral("是不是要找：") + links.join(QStringLiteral("　")) + "\n";
    }
    text += QStringLiteral("\n\n---\n\n[帮助索引](help:INDEX)\n");
    m_pBrowser->setMarkdown(text);
    setWindowTitle(QStringLiteral("Quill 帮助 - 没有“%1”的帮助页").arg(key));
    if (!m_bPlaced) PlaceBesideOwner();
    show();
    raise();
}

// The first time it shows: beside the owner's right edge where the screen has room,
// otherwise over the owner's right part, so that the editor's text stays in view.
void CHelpWnd::PlaceBesideOwner() {
    m_bPlaced = true;
    QWidget* owner = parentWidget();
    if (!owner) return;
    const QRect frame = owner->frameGeometry();
    const QScreen* screen = owner->screen();
    const QRect room = screen ? screen->availableGeometry() : frame;
    const int gap = 8;
    int x = frame.right() + gap;
    if (x + width() > room.right()) {
        // No room beside it: over the right part, narrow enough to leave the text clear.
        resize(std::min(width(), std::max(320, frame.width() * 45 / 100)), height());
        x = std::max(room.left(), frame.right() - width() - gap);
    }
    const int y =
        std::clamp(frame.top() + 60, room.top(), std::max(room.top(), room.bottom() - height()));
    move(x, y);
}

// Links between pages are written "help:KEY" (a space in a key as %20).
void CHelpWnd::OnLink(const QUrl& url) {
    if (url.scheme() == QLatin1String("help")) ShowTopic(url.path());
}
