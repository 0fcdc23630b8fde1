#pragma once
// The settings page's section on where the reports and method libraries live: the local files or a shop's
// server, a check of the server with the fields as typed, and saving the choice for the next start.
#include "storeengine.h"
#include "ui_storesettings.h"

#include <QGroupBox>

class StoreProbe;

class StoreSettings : public QGroupBox
{
    Q_OBJECT
public:
    explicit StoreSettings(QWidget *parent = nullptr);

    // Fills the fields with the saved place; running is where this run's stores are, which a change waits for
    // a restart to leave.
    void show_location(const store_engine::location &saved, const store_engine::location &running);
    // The fields as typed (an unreadable port reads as 0).
    store_engine::location typed() const;
    // What is wrong with the typed fields for the chosen engine; empty when nothing is.
    QString problem() const;
    static QString problem_of(const store_engine::location &where);
    bool is_modified() const { return typed() != saved_; }
    bool is_checking() const;

public slots:
    void check();
    void save();
    // This station's local reports, batteries and libraries onto the server as typed.
    void copy_to_server();

signals:
    // Written to the settings file.
    void location_saved(const store_engine::location &where);

protected:
    void changeEvent(QEvent *event) override;

private:
    void update_controls();
    void fields_edited();
    void show_ssl_hint();
    void show_result(const QString &text);

    Ui::StoreSettings ui;
    store_engine::location saved_;
    store_engine::location running_;
    StoreProbe *probe_ = nullptr;
};
