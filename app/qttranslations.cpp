#include "qttranslations.h"

#include "logging.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool install_qt_translations(QCoreApplication &app)
{
    // The interface is Russian whatever the system's language, so Qt's part follows it rather than the locale.
    auto *translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        qCDebug(lcApp) << "Qt's Russian translation not found in" << folder;
        delete translator;
        return false;
    }
    app.installTranslator(translator);
    return true;
}
