/*
 * Turns mode and error numbers into texts from two tables built into the program as resources.
 * Each table is a static of its function, filled by lookup() when first needed, and one mutex
 * guards both. A number missing from its table gives a fallback text that contains the number.
 */
#include "devicetexts.h"

#include "logging.h"
#include "texttable.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>

// The texts are compiled into this static library, whose resource
// initialiser the linker would otherwise drop.
static void init_text_resources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, hence a function outside tavo. The
    // static's initialiser runs once, even with several threads calling.
    static const bool done = [] {
        Q_INIT_RESOURCE(tavo_texts);
        return true;
    }();
    Q_UNUSED(done);
}

namespace tavo {

namespace {

QMutex tables_mutex;

// An unreadable resource leaves the table empty, so the next lookup retries.
QString lookup(text_table_t &table, const char *resource, uint number, bool *found)
{
    // Held through loading and until the text is copied out, so no thread sees a table being
    // filled.
    QMutexLocker lock(&tables_mutex);
    if (table.isEmpty()) {
        init_text_resources();
        QFile file(QString::fromLatin1(resource));
        if (file.open(QIODevice::ReadOnly))
            table = read_text_table(file);
        else
            qCWarning(lcProtocol) << "cannot read" << resource << file.errorString();
    }
    const auto it = table.constFind(number);
    *found = it != table.constEnd();
    return *found ? *it : QString();
}

} // namespace

QString mode_text(uint number)
{
    static text_table_t modes;
    // Tells a number that is missing from one whose listed text is empty.
    bool found = false;
    const QString text = lookup(modes, ":/tavo/files/tavo_modes.txt", number, &found);
    if (found)
        return text;
    return QCoreApplication::translate("tavo", "Неизвестная режим : %1").arg(number);
}

QString error_text(uint number)
{
    if (number == 0)
        return QString();
    static text_table_t errors;
    bool found = false;
    const QString text = lookup(errors, ":/tavo/files/tavo_errors.txt", number, &found);
    if (found)
        return text;
    return QCoreApplication::translate("tavo", "Неизвестная ошибка : %1").arg(number);
}

} // namespace tavo
