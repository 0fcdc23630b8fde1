/*
 * Edits a connection string as a form: a type button, then either host and port or a device with
 * its line settings. Checking a type button leads to switch_type, which shows the groups for that
 * type, and the visible groups then decide what check_params_valid tests. set_connection_string
 * loads a string into the widgets and connection_string builds one from them, so the number codes
 * in both must agree. Edits enable Apply and Undo while the form is valid; loading a string or
 * pressing either button disables them again.
 */
#include "mutli_iodev_params.h"

#include "qftdidevice.h"
#include "qmultiiodev.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSerialPortInfo>

namespace {

const char *const type_property = "miodev_conn_type";
// Despite its text, the property holds true for an enabled button. A button that never had it set
// counts as enabled.
const char *const enabled_property = "con_type_disabled";

QStringList system_serial_ports()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports)
        names << port.portName();
    return names;
}

// Returns a reference to a function-local static, so set_port_listers can replace the lister for
// all forms in the process.
mutli_iodev_params::port_lister &serial_lister()
{
    static mutli_iodev_params::port_lister lister = system_serial_ports;
    return lister;
}

mutli_iodev_params::port_lister &ftdi_lister()
{
    static mutli_iodev_params::port_lister lister = [] { return QFtdiDevice::device_names(); };
    return lister;
}

// Both kinds share the device and line setting groups; they differ in the flow group and in some
// of the number codes.
bool is_serial_kind(int type)
{
    return type == QMultiIODev::conn_serial || type == QMultiIODev::conn_ftdi;
}

} // namespace

QString mutli_iodev_params::default_host()
{
    return QStringLiteral("127.0.0.1");
}

// An empty function restores the system lister for that kind. Device lists already on screen stay
// as they are until fill_devices runs again.
void mutli_iodev_params::set_port_listers(port_lister serial, port_lister ftdi)
{
    serial_lister() = serial ? std::move(serial) : port_lister(system_serial_ports);
    ftdi_lister() = ftdi ? std::move(ftdi) : port_lister([] { return QFtdiDevice::device_names(); });
}

QStringList mutli_iodev_params::serial_ports()
{
    return serial_lister()();
}

QStringList mutli_iodev_params::ftdi_devices()
{
    return ftdi_lister()();
}

const QList<int> &mutli_iodev_params::baud_rates()
{
    static const QList<int> rates { 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 230400,
        460800, 921600 };
    return rates;
}

mutli_iodev_params::mutli_iodev_params(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);

    // Icon sizes are taken as meant for 96 dpi: at 144 dpi the scale is 1.5, so a 20 pixel icon
    // becomes 30. Without a screen they keep their size.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    const QList<QToolButton *> frame_buttons = ui.type_frame->findChildren<QToolButton *>();
    for (QToolButton *button : frame_buttons)
        button->setIconSize(button->iconSize() * scale);

    ui.tbTcp->setProperty(type_property, int(QMultiIODev::conn_tcp));
    ui.tbUdp->setProperty(type_property, int(QMultiIODev::conn_udp));
    ui.tbSerial->setProperty(type_property, int(QMultiIODev::conn_serial));
    ui.tbFtdi->setProperty(type_property, int(QMultiIODev::conn_ftdi));
    show_apply(false);
    show_undo(false);

    // Filled before any string arrives, so a rate given early is matched against the list.
    for (int rate : baud_rates())
        ui.cbBaud->addItem(QString::number(rate), rate);
    ui.cbBaud->setCurrentText(QStringLiteral("115200"));

    connect(ui.host_addr, &QLineEdit::textChanged, this, &mutli_iodev_params::check_params_valid);
    connect(ui.host_port, qOverload<int>(&QSpinBox::valueChanged), this, &mutli_iodev_params::check_params_valid);
    connect(ui.sbStopBits, qOverload<int>(&QSpinBox::valueChanged), this, &mutli_iodev_params::check_params_valid);
    const QList<QComboBox *> combos = ui.gb_serial_device->findChildren<QComboBox *>();
    for (QComboBox *combo : combos)
        connect(combo, &QComboBox::editTextChanged, this, &mutli_iodev_params::check_params_valid);
    // clicked comes from the operator's clicks and not from setChecked, so loading settings from a
    // string does not run the check through these buttons.
    const QList<QRadioButton *> radios = findChildren<QRadioButton *>();
    for (QRadioButton *radio : radios)
        connect(radio, &QRadioButton::clicked, this, &mutli_iodev_params::check_params_valid);
    // Each id in this range needs a button in type_button, since a null sender cannot be
    // connected.
    for (int type = QMultiIODev::conn_tcp; type <= QMultiIODev::conn_ftdi; ++type)
        connect(type_button(type), &QToolButton::toggled, this, &mutli_iodev_params::conn_type_changed);
    connect(ui.tbApply, &QToolButton::clicked, this, &mutli_iodev_params::conn_param_apply_undo);
    connect(ui.tbUndo, &QToolButton::clicked, this, &mutli_iodev_params::conn_param_apply_undo);
    connect(ui.tbRefresh, &QToolButton::clicked, this, &mutli_iodev_params::scan_refresh);

    // Done after the connections, so that the toggle reaches switch_type and the groups of the
    // other types get hidden.
    ui.tbTcp->setChecked(true);
}

QToolButton *mutli_iodev_params::type_button(int type) const
{
    switch (type) {
    case QMultiIODev::conn_tcp:
        return ui.tbTcp;
    case QMultiIODev::conn_udp:
        return ui.tbUdp;
    case QMultiIODev::conn_serial:
        return ui.tbSerial;
    case QMultiIODev::conn_ftdi:
        return ui.tbFtdi;
    default:
        return nullptr;
    }
}

int mutli_iodev_params::current_type() const
{
    const QAbstractButton *checked = ui.type_connection->checkedButton();
    return checked ? checked->property(type_property).toInt() : -1;
}

// Sets visibility again from the stored flags each time the form is shown, so a type switched off
// earlier stays hidden.
void mutli_iodev_params::showEvent(QShowEvent *event)
{
    const QList<QToolButton *> frame_buttons = ui.type_frame->findChildren<QToolButton *>();
    for (QToolButton *button : frame_buttons) {
        const QVariant enabled = button->property(enabled_property);
        button->setVisible(!enabled.isValid() || enabled.toBool());
    }
    QWidget::showEvent(event);
}

// Changing type toggles two buttons, the one released and the one pressed. Acting on the pressed
// one alone switches the form once; the type comes from the sender's property, so a direct call
// does nothing.
void mutli_iodev_params::conn_type_changed(bool checked)
{
    if (!checked || !sender())
        return;
    switch_type(sender()->property(type_property).toInt());
}

void mutli_iodev_params::switch_type(int type)
{
    // Another type starts from its own defaults: a name or a parity of one kind of port means nothing to the other.
    if (type != shown_type && is_serial_kind(type)) {
        ui.dev_name->setEditText(QString());
        reset_line_settings();
    }
    // Stored after the comparison above, so choosing the shown type again keeps its name and
    // settings. Going from serial to TCP and back counts as a change and resets them.
    shown_type = type;
    ui.gb_flow_serial->hide();
    ui.gb_flow_ftdi->hide();
    ui.gb_net_params->hide();
    ui.gb_serial_device->hide();
    ui.gb_serial_parity->hide();
    if (is_serial_kind(type)) {
        fill_devices(type);
        (type == QMultiIODev::conn_serial ? ui.gb_flow_serial : ui.gb_flow_ftdi)->show();
        ui.gb_serial_device->show();
        ui.gb_serial_parity->show();
    } else {
        ui.gb_net_params->show();
    }
    // Has to follow the hiding and showing, because the check looks at which groups are hidden.
    check_params_valid();
}

void mutli_iodev_params::fill_devices(int type)
{
    // A name the operator typed stays: pseudo-terminals and some adapters are never listed.
    const QString typed = ui.dev_name->currentText();
    // Blocked so that the passing texts during clearing and refilling do not each set off a
    // validity check.
    ui.dev_name->blockSignals(true);
    ui.dev_name->clear();
    ui.dev_name->addItems(type == QMultiIODev::conn_serial ? serial_ports() : ftdi_devices());
    ui.dev_name->blockSignals(false);
    // When ports are listed, the first one replaces the typed name here. Callers that must keep a
    // name select it again afterwards with select_device.
    if (ui.dev_name->count() > 0)
        ui.dev_name->setCurrentIndex(0);
    else
        ui.dev_name->setEditText(typed);
}

void mutli_iodev_params::scan_refresh()
{
    const int type = current_type();
    if (!is_serial_kind(type))
        return;
    // Saved before the refill, which may select another entry: with COM3 and COM5 listed and COM5
    // chosen, fill_devices goes to COM3 and select_device returns to COM5.
    const QString name = ui.dev_name->currentText();
    fill_devices(type);
    select_device(name);
}

bool mutli_iodev_params::check_params_valid()
{
    bool valid = false;
    // isHidden tells whether the group itself was hidden. isVisible would also be false while the
    // whole form is not yet on screen, and a filled form would then count as invalid.
    if (!ui.gb_net_params->isHidden())
        valid = !ui.host_addr->text().trimmed().isEmpty() && ui.host_port->value() != 0;
    if (!ui.gb_serial_device->isHidden()) {
        bool number = false;
        // Any positive decimal number passes, whether or not it is in the list of rates.
        const qulonglong baud = ui.cbBaud->currentText().trimmed().toULongLong(&number, 10);
        valid = !ui.dev_name->currentText().trimmed().isEmpty() && number && baud != 0;
    }
    // With no type chosen, the groups of the last type can still be showing, so their result is
    // overruled.
    if (current_type() < 0)
        valid = false;
    set_apply_undo_enabled(valid);
    emit params_valid(valid);
    return valid;
}

void mutli_iodev_params::set_apply_undo_enabled(bool enabled)
{
    ui.tbApply->setEnabled(enabled);
    ui.tbUndo->setEnabled(enabled);
}

void mutli_iodev_params::conn_param_apply_undo()
{
    if (sender() == ui.tbApply)
        emit param_apply();
    else
        emit param_undo();
    // Both buttons stay disabled until the next check that finds the form valid.
    set_apply_undo_enabled(false);
}

// Gives name=host:port for network types and name=device:baud,data,stop,parity,flow for serial
// kinds, or an empty string when no type is checked.
QString mutli_iodev_params::connection_string() const
{
    const int type = current_type();
    if (type < 0)
        return QString();
    const QString name = QMultiIODev::conn_type_name(type);
    if (!is_serial_kind(type))
        return QStringLiteral("%1=%2:%3").arg(name, ui.host_addr->text().trimmed()).arg(ui.host_port->value());

    const bool serial = type == QMultiIODev::conn_serial;
    const int data_bits = ui.cbDataSize->currentIndex() == 1 ? 7 : 8;
    // The codes depend on the kind: one stop bit is 1 for serial and 0 for FTDI, and odd parity is
    // 3 for serial and 1 for FTDI. Two stop bits and even parity are 2 for both.
    const int stop_bits = ui.sbStopBits->value() == 2 ? 2 : (serial ? 1 : 0);
    int parity = 0;
    if (ui.rb_parity_odd->isChecked())
        parity = serial ? 3 : 1;
    else if (ui.rb_parity_even->isChecked())
        parity = 2;
    int flow = 0;
    if (serial) {
        if (ui.rb_flow_serial_hardware->isChecked())
            flow = 1;
        else if (ui.rb_flow_serial_software->isChecked())
            flow = 2;
    } else {
        if (ui.rb_flow_rts_cts->isChecked())
            flow = 256;
        else if (ui.rb_flow_dtr_dsr->isChecked())
            flow = 512;
        else if (ui.rb_flow_xon_xof->isChecked())
            flow = 1024;
    }
    // With the defaults, a serial port gives 115200,8,1,0,0 and an FTDI adapter 115200,8,0,0,0.
    const QString settings = QStringLiteral("%1,%2,%3,%4,%5")
                                 .arg(ui.cbBaud->currentText().trimmed())
                                 .arg(data_bits)
                                 .arg(stop_bits)
                                 .arg(parity)
                                 .arg(flow);
    return QStringLiteral("%1=%2:%3").arg(name, ui.dev_name->currentText().trimmed(), settings);
}

void mutli_iodev_params::deselect_type()
{
    QAbstractButton *checked = ui.type_connection->checkedButton();
    if (!checked)
        return;
    // An exclusive group keeps one button checked; let go of it for the moment.
    ui.type_connection->setExclusive(false);
    // conn_type_changed ignores a released button, so the groups stay as they were, while
    // current_type now returns -1.
    checked->setChecked(false);
    ui.type_connection->setExclusive(true);
}

void mutli_iodev_params::set_connection_string(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('='));
    // Text without "=" names no type, so the choice is cleared. An unknown type name, further
    // down, leaves the form's choice and fields untouched.
    if (parts.size() < 2) {
        deselect_type();
        set_apply_undo_enabled(false);
        return;
    }
    const int type = QMultiIODev::conn_type_id(parts.at(0).trimmed());
    QToolButton *button = type_button(type);
    if (!button) {
        set_apply_undo_enabled(false);
        return;
    }
    // Checking a button that is already checked emits no toggled signal, so switch_type has to be
    // called directly.
    if (button->isChecked())
        switch_type(type);
    else
        button->setChecked(true);

    const QString params = parts.at(1).trimmed();
    const int colon = params.indexOf(QLatin1Char(':'));
    const QString first = (colon < 0 ? params : params.left(colon)).trimmed();
    if (!is_serial_kind(type)) {
        ui.host_addr->setText(first.isEmpty() ? default_host() : first);
        // The link reads the port from the second ":"-separated field only.
        const QString port_text = params.section(QLatin1Char(':'), 1, 1).trimmed();
        bool number = false;
        // A missing port becomes 5000, while "70000" and "abc" both end up as 0.
        const uint port = port_text.isEmpty() ? 5000u : port_text.toUInt(&number, 10);
        // A port that does not fit is refused: 0 leaves the form invalid until one is typed.
        ui.host_port->setValue(port_text.isEmpty() || (number && port <= 65535) ? int(port) : 0);
    } else {
        // Every field the string leaves out shows its default, never what the previous string had.
        reset_line_settings();
        // An empty list means the last scan found nothing, so the ports are scanned once more
        // before the name is looked up.
        if (ui.dev_name->count() == 0)
            fill_devices(type);
        select_device(first);
        // Everything after the first colon is the settings list. Without a colon the list is
        // empty, and the defaults set above remain.
        apply_settings(type, colon < 0 ? QString() : params.mid(colon + 1).trimmed());
    }
    // Has to come last: the setters above can run check_params_valid, which enables the buttons,
    // but a string just loaded holds no edit to apply or undo.
    set_apply_undo_enabled(false);
}

// Case is ignored, so "com3" selects a listed "COM3". A name not in the list is put in as typed
// text.
void mutli_iodev_params::select_device(const QString &name)
{
    for (int i = 0; i < ui.dev_name->count(); ++i) {
        if (ui.dev_name->itemText(i).compare(name, Qt::CaseInsensitive) == 0) {
            ui.dev_name->setCurrentIndex(i);
            return;
        }
    }
    ui.dev_name->setEditText(name);
}

void mutli_iodev_params::select_baud(const QString &text)
{
    // Compares numbers, not text. A rate outside the list, such as 250000, is kept as typed text.
    const int index = ui.cbBaud->findData(text.toInt());
    if (index >= 0)
        ui.cbBaud->setCurrentIndex(index);
    else
        ui.cbBaud->setEditText(text);
}

// The defaults of a settings list with no fields, the same for serial ports and FTDI adapters as the form
// shows them.
void mutli_iodev_params::reset_line_settings()
{
    select_baud(QStringLiteral("115200"));
    ui.cbDataSize->setCurrentIndex(0);
    ui.sbStopBits->setValue(1);
    ui.rb_parity_none->setChecked(true);
    // Both flow groups are reset, whichever kind is shown, so neither carries a choice over from
    // earlier.
    ui.rb_flow_serial_none->setChecked(true);
    ui.rb_flow_none->setChecked(true);
}

// Fields are read by position, and one that is not a number is skipped. After reset_line_settings,
// "9600,,2" gives 9600 baud and two stop bits and leaves the data bits at 8; fields past the fifth
// are ignored.
void mutli_iodev_params::apply_settings(int type, const QString &settings)
{
    const bool serial = type == QMultiIODev::conn_serial;
    const QStringList fields = settings.split(QLatin1Char(','));
    for (int i = 0; i < fields.size() && i < 5; ++i) {
        bool number = false;
        const QString field = fields.at(i).trimmed();
        const int value = field.toInt(&number, 10);
        if (!number)
            continue;
        switch (i) {
        case 0:
            select_baud(field);
            break;
        case 1:
            ui.cbDataSize->setCurrentIndex(value == 7 ? 1 : 0);
            break;
        case 2:
            // The 0 that connection_string writes for FTDI shows as 1 here and is written as 0
            // again, so the value survives a round trip.
            ui.sbStopBits->setValue(value == 2 ? 2 : 1);
            break;
        case 3: {
            const int even = 2;
            // The code for odd depends on the kind, so 3 selects odd for a serial port but no
            // parity for an FTDI adapter.
            const int odd = serial ? 3 : 1;
            (value == even ? ui.rb_parity_even : value == odd ? ui.rb_parity_odd : ui.rb_parity_none)
                ->setChecked(true);
            break;
        }
        case 4:
            // These codes must match the ones connection_string writes; an unknown value selects
            // no flow control.
            if (serial) {
                (value == 1       ? ui.rb_flow_serial_hardware
                        : value == 2 ? ui.rb_flow_serial_software
                                     : ui.rb_flow_serial_none)
                    ->setChecked(true);
            } else {
                (value == 256        ? ui.rb_flow_rts_cts
                        : value == 512  ? ui.rb_flow_dtr_dsr
                        : value == 1024 ? ui.rb_flow_xon_xof
                                        : ui.rb_flow_none)
                    ->setChecked(true);
            }
            break;
        }
    }
}

// Stores the flag for showEvent as well as changing the button. Disabling the checked type leaves
// no type chosen, and enabling it again does not check it.
void mutli_iodev_params::set_type_enabled(int type, bool enabled)
{
    QToolButton *button = type_button(type);
    if (!button)
        return;
    button->setEnabled(enabled);
    button->setVisible(enabled);
    button->setProperty(enabled_property, enabled);
    if (!enabled && button->isChecked()) {
        ui.type_connection->setExclusive(false);
        button->setChecked(false);
        ui.type_connection->setExclusive(true);
    }
}

bool mutli_iodev_params::type_enabled(int type) const
{
    const QToolButton *button = type_button(type);
    if (!button)
        return false;
    // Reads the stored flag, not the button's visibility, which is also false while the form is
    // not on screen.
    const QVariant enabled = button->property(enabled_property);
    return !enabled.isValid() || enabled.toBool();
}

// Showing the button also enables it at once; the next validity check or loaded string sets the
// enabled state anew and leaves the visibility alone.
void mutli_iodev_params::show_apply(bool show)
{
    ui.tbApply->setEnabled(show);
    ui.tbApply->setVisible(show);
    ui.tbApply->setProperty(enabled_property, show);
}

void mutli_iodev_params::show_undo(bool show)
{
    ui.tbUndo->setEnabled(show);
    ui.tbUndo->setVisible(show);
    ui.tbUndo->setProperty(enabled_property, show);
}
