#include "platform/ui_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallChineseTranslations() {
    static bool installed = false;
    static bool found = false;
    if (installed) return found;
    installed = true;
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Owned by the application, so that it lives exactly as long as the texts it gives.
    auto* translator = new QTranslator(QCoreApplication::instance());
    found = translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (found)
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
    return found;
}

void UseChineseSystemLocale() {
    const bool had = qEnvironmentVariableIsSet("LC_ALL");
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    (void)QLocale::system().name(); // read from the environment once, and kept
    if (had)
        qputenv("LC_ALL", saved);
    else
        qunsetenv("LC_ALL");
}
