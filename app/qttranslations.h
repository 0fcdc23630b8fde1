#pragma once
// Qt's own texts (message box buttons, file dialogs) in Russian, like the rest of the station.
class QCoreApplication;

// False when Qt's Russian translation is not installed; the station then shows Qt's English texts.
bool install_qt_translations(QCoreApplication &app);
