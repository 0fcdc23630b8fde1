/*
 * Declares the settings page as a channel widget: the base class's notifications fill its fields,
 * and a private slot sends them.
 */
#pragma once
// Shows and changes the module's own network settings: address, mask and port.
#include "tavochannelwidget.h"

#include <memory>

namespace Ui {
class TavoTCPSettings;
}

class TavoTCPSettings : public TavoChannelWidget
{
    Q_OBJECT
public:
    explicit TavoTCPSettings(QWidget *parent = nullptr);
    // Defined in the source file, where the form class is complete, as unique_ptr needs to delete
    // it.
    ~TavoTCPSettings() override;

    void on_connected(bool connected) override;
    void channel_param_changed(uint channel, const tavo::params_list_t &params) override;
    void update_controls() override;
    void clear_controls() override;
    void channel_session(uint channel) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void setSettings();

private:
    std::unique_ptr<Ui::TavoTCPSettings> ui;
};
