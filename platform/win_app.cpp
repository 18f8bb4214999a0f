// The application base's settings store and recent-file list.
#include "platform/win_app.h"

#include "platform/frame_wnd.h"

#include <QFileInfo>
#include <QSettings>

namespace {
CWinApp* g_pApp = nullptr;

const QString kRecentSection = QStringLiteral("Recent File List");

QString KeyOf(const QString& section, const QString& key) {
    return section + QLatin1Char('/') + key;
}
} // namespace

CWinApp* AfxGetApp() {
    return g_pApp;
}

IProfileStore* AfxGetProfileStore() {
    return g_pApp;
}

CWinApp::CWinApp() {
    g_pApp = this;
    AfxAppCommandTarget() = this;
    // Made now, so that the toolkit's own settings caches, made on the way, outlive the
    // store even when the application object is a static destroyed at exit.
    Settings();
}

CWinApp::~CWinApp() {
    if (m_pSettings) m_pSettings->sync();
    if (AfxAppCommandTarget() == this) AfxAppCommandTarget() = nullptr;
    if (g_pApp == this) g_pApp = nullptr;
}

QSettings& CWinApp::Settings() {
    // Per user: an INI file QUILL/Quill.ini under the user's configuration folder.
    if (!m_pSettings)
        m_pSettings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  QStringLiteral("QUILL"), QStringLiteral("Quill"));
    return *m_pSettings;
}

unsigned CWinApp::GetProfileInt(const QString& section, const QString& key, int defaultValue) {
    const QVariant value = Settings().value(KeyOf(section, key));
    if (!value.isValid()) return static_cast<unsigned>(defaultValue);
    bool ok = false;
    const qlonglong number = value.toString().trimmed().toLongLong(&ok);
    if (!ok) return static_cast<unsigned>(defaultValue);
    // Stored signed; read back as the low 32 bits, so -1 comes back as 0xFFFFFFFF.
    return static_cast<unsigned>(static_cast<quint32>(number));
}

bool CWinApp::WriteProfileInt(const QString& section, const QString& key, int value) {
    Settings().setValue(KeyOf(section, key), QString::number(value));
    return Settings().status() == QSettings::NoError;
}

QString CWinApp::GetProfileString(const QString& section, const QString& key,
                                  const QString& defaultValue) {
    const QVariant value = Settings().value(KeyOf(section, key));
    return value.isValid() ? value.toString() : defaultValue;
}

bool CWinApp::WriteProfileString(const QString& section, const QString& key, const QString& value) {
    Settings().setValue(KeyOf(section, key), value);
    return Settings().status() == QSettings::NoError;
}

void CWinApp::DeleteProfileSection(const QString& section) {
    Settings().remove(section);
}

QStringList CWinApp::GetProfileSections() {
    return Settings().childGroups();
}

void CWinApp::FlushProfile() {
    Settings().sync();
}

void CWinApp::LoadRecentFileList() {
    m_recentFiles.clear();
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString path = GetProfileString(kRecentSection, QStringLiteral("File%1").arg(i));
        if (!path.isEmpty() && !m_recentFiles.contains(path)) m_recentFiles.append(path);
    }
}

void CWinApp::SaveRecentFileList() {
    DeleteProfileSection(kRecentSection);
    for (int i = 0; i < m_recentFiles.size(); ++i)
        WriteProfileString(kRecentSection, QStringLiteral("File%1").arg(i + 1), m_recentFiles[i]);
}

void CWinApp::AddToRecentFileList(const QString& path) {
    if (path.isEmpty()) return;
    const QString full = QFileInfo(path).absoluteFilePath();
    m_recentFiles.removeAll(full);
    m_recentFiles.prepend(full);
    while (m_recentFiles.size() > kRecentFileCount) m_recentFiles.removeLast();
}

void CWinApp::RemoveFromRecentFileList(int index) {
    if (index >= 0 && index < m_recentFiles.size()) m_recentFiles.removeAt(index);
}

bool CWinApp::OpenDocumentFile(const QString& path, bool askToSave) {
    (void)path;
    (void)askToSave;
    return false;
}
