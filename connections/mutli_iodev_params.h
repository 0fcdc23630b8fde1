#pragma once
// Composes a connection string in a form: the link type by button, then host and port or a port with its
// serial settings; checks that the fields make a usable string and passes apply and undo on.
#include "ui_mutli_iodev_params.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class mutli_iodev_params : public QWidget
{
    Q_OBJECT
public:
    // Where an empty host of a TCP or UDP string points.
    static QString default_host();
    // The ports offered in the device list; replaceable so the form can be shown without hardware.
    using port_lister = std::function<QStringList()>;
    static void set_port_listers(port_lister serial, port_lister ftdi);
    static QStringList serial_ports();
    static QStringList ftdi_devices();
    static const QList<int> &baud_rates();

    explicit mutli_iodev_params(QWidget *parent = nullptr);

    void set_connection_string(const QString &text);
    QString connection_string() const;

    void set_type_enabled(int type, bool enabled);
    bool type_enabled(int type) const;
    void show_apply(bool show);
    void show_undo(bool show);

    // The selected link type, -1 for none.
    int current_type() const;

signals:
    void params_valid(bool valid);
    void param_apply();
    void param_undo();

public slots:
    bool check_params_valid();

private slots:
    void conn_type_changed(bool checked);
    void conn_param_apply_undo();
    void scan_refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QToolButton *type_button(int type) const;
    void switch_type(int type);
    void fill_devices(int type);
    void select_device(const QString &name);
    void select_baud(const QString &text);
    void apply_settings(int type, const QString &settings);
    void reset_line_settings();
    void deselect_type();
    void set_apply_undo_enabled(bool enabled);

    Ui::mutli_iodev_params ui;
    // The type whose fields the form shows, -1 before the first.
    int shown_type = -1;
};
