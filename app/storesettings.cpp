#include "storesettings.h"

#include "appsettings.h"
#include "servercopydialog.h"
#include "storeprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>

namespace {
QString ssl_hint(const QString &mode)
{
    if (mode == QLatin1String("disable"))
        return QObject::tr("без шифрования");
    if (mode == QLatin1String("allow"))
        return QObject::tr("шифрование, только если сервер его требует");
    if (mode == QLatin1String("prefer"))
        return QObject::tr("шифрование, если сервер умеет; без проверки сертификата");
    if (mode == QLatin1String("require"))
        return QObject::tr("только шифрование; без проверки сертификата");
    if (mode == QLatin1String("verify-ca"))
        return QObject::tr("проверка сертификата сервера по ~/.postgresql/root.crt");
    return QObject::tr("проверка сертификата и имени сервера по ~/.postgresql/root.crt");
}

// The server's fields do not matter while the stores are the local files.
bool same_place(const store_engine::location &a, const store_engine::location &b)
{
    return a.on_server == b.on_server && (!a.on_server || a.server == b.server);
}

// The service name goes into the driver's options, which cannot carry blanks or quotes.
bool plain_service_name(const QString &name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.-]*$"));
    return plain.match(name).hasMatch();
}
} // namespace

StoreSettings::StoreSettings(QWidget *parent)
    : QGroupBox(parent)
    , probe_(new StoreProbe(this))
{
    ui.setupUi(this);
    for (const QString &mode : store_engine::ssl_modes()) {
        ui.cbStoreSslMode->addItem(mode);
        ui.cbStoreSslMode->setItemData(ui.cbStoreSslMode->count() - 1, ssl_hint(mode), Qt::ToolTipRole);
    }
    ui.leStorePort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), ui.leStorePort));

    const QList<QLineEdit *> edits { ui.leStoreHost, ui.leStorePort, ui.leStoreDatabase, ui.leStoreUser, ui.leStoreService };
    for (QLineEdit *edit : edits)
        connect(edit, &QLineEdit::textEdited, this, &StoreSettings::fields_edited);
    connect(ui.cbStoreSslMode, &QComboBox::currentTextChanged, this, [this] {
        show_ssl_hint();
        fields_edited();
    });
    connect(ui.rbStoreLocal, &QRadioButton::toggled, this, &StoreSettings::fields_edited);
    connect(ui.bStoreCheck, &QPushButton::clicked, this, &StoreSettings::check);
    connect(ui.bStoreSave, &QPushButton::clicked, this, &StoreSettings::save);
    connect(ui.bStoreCopy, &QPushButton::clicked, this, &StoreSettings::copy_to_server);
    connect(probe_, &StoreProbe::finished, this, [this](const store_engine::probe_result &result) {
        show_result(result.ok ? tr("Сервер отвечает: %1").arg(result.version)
                              : tr("Не удалось подключиться: %1").arg(result.error));
        update_controls();
    });
    show_location(store_engine::location(), store_engine::location());
    ui.leStoreHost->setMinimumWidth(fontMetrics().averageCharWidth() * 26);
}

void StoreSettings::show_location(const store_engine::location &saved, const store_engine::location &running)
{
    saved_ = saved;
    running_ = running;
    const store_engine::server_settings &s = saved.server;
    (saved.on_server ? ui.rbStoreServer : ui.rbStoreLocal)->setChecked(true);
    ui.leStoreHost->setText(s.host);
    ui.leStorePort->setText(QString::number(s.port));
    ui.leStoreDatabase->setText(s.database);
    ui.leStoreUser->setText(s.user);
    ui.cbStoreSslMode->setCurrentText(s.sslmode);
    ui.leStoreService->setText(s.service);
    show_ssl_hint();
    show_result(QString());
    update_controls();
}

store_engine::location StoreSettings::typed() const
{
    store_engine::location where;
    where.on_server = ui.rbStoreServer->isChecked();
    store_engine::server_settings &s = where.server;
    s.host = ui.leStoreHost->text().trimmed();
    bool ok = false;
    const int port = ui.leStorePort->text().toInt(&ok);
    s.port = ok ? port : 0;
    s.database = ui.leStoreDatabase->text().trimmed();
    s.user = ui.leStoreUser->text().trimmed();
    s.sslmode = ui.cbStoreSslMode->currentText();
    s.service = ui.leStoreService->text().trimmed();
    // Not on the page: kept as the settings file has it.
    s.connect_timeout = saved_.server.connect_timeout;
    return where;
}

QString StoreSettings::problem() const
{
    return problem_of(typed());
}

QString StoreSettings::problem_of(const store_engine::location &where)
{
    if (!where.on_server)
        return QString();
    const store_engine::server_settings &s = where.server;
    if (!plain_service_name(s.service))
        return tr("Имя службы может содержать только латинские буквы, цифры и знаки «_», «.», «-».");
    // A service of the libpq service file may name the server and the database itself.
    if (s.service.isEmpty() && s.host.isEmpty())
        return tr("Укажите адрес сервера.");
    if (s.port < 1 || s.port > 65535)
        return tr("Порт должен быть числом от 1 до 65535.");
    if (s.service.isEmpty() && s.database.isEmpty())
        return tr("Укажите имя базы данных.");
    return QString();
}

bool StoreSettings::is_checking() const
{
    return probe_->running();
}

void StoreSettings::check()
{
    if (probe_->running() || !ui.rbStoreServer->isChecked())
        return;
    const QString bad = problem();
    if (!bad.isEmpty()) {
        show_result(bad);
        return;
    }
    show_result(tr("Подключение к серверу…"));
    probe_->start(typed().server);
    update_controls();
}

void StoreSettings::save()
{
    const QString bad = problem();
    if (!bad.isEmpty()) {
        show_result(bad);
        return;
    }
    store_engine::location where = typed();
    // Server fields left unusable while the local files are chosen are not kept.
    if (!where.on_server && !problem_of({ true, where.server }).isEmpty())
        where.server = saved_.server;
    const QString path = settings_file_path();
    if (!AppSettings::write_store(path, where)) {
        show_result(tr("Не удалось записать файл настроек %1").arg(QDir::toNativeSeparators(path)));
        return;
    }
    saved_ = where;
    emit location_saved(where);
    show_result(same_place(where, running_) ? tr("Сохранено.")
                                  : tr("Сохранено. Изменения вступят в силу после перезапуска станции."));
    update_controls();
}

void StoreSettings::update_controls()
{
    const bool server = ui.rbStoreServer->isChecked();
    ui.store_server_fields->setEnabled(server);
    ui.bStoreCheck->setEnabled(server && !probe_->running());
    ui.bStoreSave->setEnabled(is_modified());
    ui.bStoreCopy->setEnabled(server);
}

void StoreSettings::copy_to_server()
{
    if (!ui.rbStoreServer->isChecked())
        return;
    const QString bad = problem();
    if (!bad.isEmpty()) {
        show_result(bad);
        return;
    }
    run_server_copy(window(), typed());
}

void StoreSettings::fields_edited()
{
    // A result belongs to the fields it was given for; one on its way still shows when it comes.
    if (!probe_->running())
        show_result(QString());
    update_controls();
}

void StoreSettings::changeEvent(QEvent *event)
{
    // Wide enough for a host name and for the hints to read in a line or two, whatever the font.
    if (event->type() == QEvent::FontChange)
        ui.leStoreHost->setMinimumWidth(fontMetrics().averageCharWidth() * 26);
    QGroupBox::changeEvent(event);
}

void StoreSettings::show_ssl_hint()
{
    ui.labelStoreSslHint->setText(ssl_hint(ui.cbStoreSslMode->currentText()));
}

void StoreSettings::show_result(const QString &text)
{
    ui.labelStoreResult->setText(text);
    ui.labelStoreResult->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    // On a small screen the page scrolls: bring the answer into view once the layout has made room for it.
    QTimer::singleShot(0, this, [this] {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                // The column grows with the answer's lines; let it take its new height before scrolling (the
                // column's resize asks its layout once more).
                for (int pass = 0; pass < 2; ++pass)
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                // Its bottom: a selectable label would offer only its text cursor, at the top.
                const QPoint bottom = ui.labelStoreResult->mapTo(area->widget(), ui.labelStoreResult->rect().bottomLeft());
                area->ensureVisible(bottom.x(), bottom.y(), 0, layout()->contentsMargins().bottom() + 1);
                break;
            }
        }
    });
}
