/*
 * Converts a channel's network settings parameter between its bytes and the address, mask and port
 * fields. Values come in through channel_param_changed(), which update_controls() also feeds with
 * what the source already holds; setSettings() packs the fields back into the same layout and
 * writes them. The shown page asks for polling through channel_session(), and hiding it withdraws
 * the request.
 */
#include "tavotcpsettings.h"

#include "outofsight.h"

#include "logging.h"
#include "param_code.h"
#include "tavoconnectivity.h"
#include "ui_tavotcpsettings.h"

#include <QRegExpValidator>
#include <QtEndian>

namespace {

// Address in bytes 0 to 3, mask in 4 to 7, port in 8 and 9 with the low byte first.
constexpr int net_settings_size = 10;

// The caller makes sure that four bytes follow from. Without the quint8 cast, 192 would print as
// -64 where char is signed.
QString dotted(const QByteArray &bytes, int from)
{
    QStringList parts;
    for (int i = from; i < from + 4; ++i)
        parts.append(QString::number(quint8(bytes.at(i))));
    return parts.join(QLatin1Char('.'));
}

// Writes exactly four bytes; a missing part counts as 0, so "10.1" becomes 10, 1, 0, 0.
void put_octets(const QString &text, char *to)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        to[i] = char(parts.value(i).toInt() & 0xFF);
}

} // namespace

TavoTCPSettings::TavoTCPSettings(QWidget *parent)
    : TavoChannelWidget(parent)
    , ui(std::make_unique<Ui::TavoTCPSettings>())
{
    ui->setupUi(this);
    // Takes 0 to 255, leading zeros included; put_octets() reads 010 as decimal 10.
    const QString octet = QStringLiteral("(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])");
    const QString dot = QStringLiteral("\\.");
    const QRegExp address(
        QLatin1Char('^') + octet + dot + octet + dot + octet + dot + octet + QLatin1Char('$'), Qt::CaseSensitive);
    auto *validator = new QRegExpValidator(address, this);
    ui->leHost->setValidator(validator);
    ui->leMask->setValidator(validator);
    connect(ui->buttonSetSettings, &QPushButton::clicked, this, &TavoTCPSettings::setSettings);
}

TavoTCPSettings::~TavoTCPSettings() = default;

// The fields keep their last values when the link goes up or down.
void TavoTCPSettings::on_connected(bool) { }

void TavoTCPSettings::channel_param_changed(uint channel, const tavo::params_list_t &params)
{
    if (m_source && channel == m_channel) {
        const auto it = params.constFind(tavo::param_net_settings);
        if (it != params.constEnd()) {
            const QByteArray bytes = it->bytes();
            // A longer value is accepted and its extra bytes ignored; a shorter one leaves the
            // fields alone.
            if (bytes.size() >= net_settings_size) {
                ui->leHost->setText(dotted(bytes, 0));
                ui->leMask->setText(dotted(bytes, 4));
                // Bytes 0x90 0x1F give port 8080.
                ui->sbPort->setValue(qFromLittleEndian<quint16>(bytes.constData() + 8));
            } else {
                qCDebug(lcViews) << "channel" << channel << "network settings of" << bytes.size() << "bytes ignored";
            }
        }
    }
    TavoChannelWidget::channel_param_changed(channel, params);
}

void TavoTCPSettings::update_controls()
{
    // Clearing first keeps the previous channel's settings from staying when the source has none
    // for this one.
    clear_controls();
    if (m_source && m_channel != 0)
        channel_param_changed(m_channel, m_source->channel_params(m_channel));
}

void TavoTCPSettings::clear_controls()
{
    ui->leHost->clear();
    ui->sbPort->setValue(0);
    ui->leMask->clear();
}

void TavoTCPSettings::channel_session(uint channel)
{
    if (m_source && channel == m_channel && (m_source->session_value(m_channel) & 0xFF) != 0 && !out_of_sight(this))
        m_source->add_poll_codes(m_channel, { quint8(tavo::param_net_settings) });
}

void TavoTCPSettings::showEvent(QShowEvent *event)
{
    TavoChannelWidget::showEvent(event);
    // A session reported while the page was out of sight added no poll code, so it is asked for
    // here.
    if (m_source && m_channel != 0)
        channel_session(m_channel);
}

// The module's network settings are polled only while this page is on screen.
void TavoTCPSettings::hideEvent(QHideEvent *event)
{
    TavoChannelWidget::hideEvent(event);
    if (m_source && m_channel != 0)
        m_source->add_poll_codes(m_channel, { quint8(tavo::param_net_settings) }, false);
}

void TavoTCPSettings::setSettings()
{
    if (!m_source)
        return;
    const QString host = ui->leHost->text();
    const QString mask = ui->leMask->text();
    const int port = ui->sbPort->value();
    // Only a complete address and mask go out; text set without typing has not passed the validator yet.
    const QValidator *validator = ui->leHost->validator();
    // validate() may change the text and position it is given, so it gets copies.
    QString h = host;
    QString m = mask;
    int pos = 0;
    if (host.isEmpty() || port <= 0 || mask.isEmpty() || validator->validate(h, pos) != QValidator::Acceptable
        || validator->validate(m, pos) != QValidator::Acceptable)
        return;

    QByteArray value(net_settings_size, '\0');
    put_octets(host, value.data());
    put_octets(mask, value.data() + 4);
    qToLittleEndian(quint16(port), value.data() + 8);
    m_source->write_param(m_channel, tavo::param_net_settings, value);
}
