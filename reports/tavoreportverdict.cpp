// The verdict side of the channel's report: the terms of the chosen type, how the run ended, the battery model
// whose method ran, and the battery's history.
#include "tavoreport.h"

#include "batteryhistorydialog.h"
#include "librarytypes.h"
#include "methodname.h"
#include "param_code.h"
#include "tavoconnectivity.h"

#include <QBoxLayout>
#include <QPushButton>

#include <QSqlRecord>
#include <QSqlTableModel>

namespace {
// Modes in which the module ended a method before its end: stopped by the operator, or by battery overheating.
constexpr int mode_user_stop = 5;
constexpr int mode_overheat_stop = 8;
} // namespace

battery_verdict::verdict_t TavoReport::live_verdict() const
{
    double nominal = 0;
    double threshold = battery_verdict::default_threshold;
    QSqlTableModel *types = types_;
    const int row = ui.ed_akb_type->currentIndex();
    if (types && row >= 0 && row < types->rowCount()) {
        const QSqlRecord r = types->record(row);
        nominal = r.value(QStringLiteral("capacity")).toDouble();
        if (r.indexOf(QStringLiteral("threshold")) >= 0 && !r.value(QStringLiteral("threshold")).isNull())
            threshold = r.value(QStringLiteral("threshold")).toDouble();
    }
    return battery_verdict::judge(results, series, nominal, threshold, { run_facts().stopped_early });
}

ReportDatabase::run_facts TavoReport::run_facts() const
{
    ReportDatabase::run_facts facts;
    if (!m_source || m_channel == 0)
        return facts;
    const int mode = m_source->param_value(m_channel, tavo::param_mode).toInt();
    facts.stopped_early = mode == mode_user_stop || mode == mode_overheat_stop;
    facts.method = tavo::method_name(m_source->channel_method(m_channel).method).trimmed();
    return facts;
}

void TavoReport::start_from_method_model()
{
    if (!m_source || m_channel == 0)
        return;
    const library_types::model model
        = library_types::model_of_method(m_source->channel_method(m_channel).method, library_types::library_models());
    const qint64 type = library_types::ensure_type(store.database(), model);
    QSqlTableModel *types = types_;
    if (type <= 0 || !types)
        return;
    int row = -1;
    for (int r = 0; r < types->rowCount() && row < 0; ++r) {
        if (ReportDatabase::row_id(types, r) == type)
            row = r;
    }
    if (row < 0) {
        types->select();
        for (int r = 0; r < types->rowCount() && row < 0; ++r) {
            if (ReportDatabase::row_id(types, r) == type)
                row = r;
        }
    }
    if (row >= 0 && ui.ed_akb_type->currentIndex() != row)
        ui.ed_akb_type->setCurrentIndex(row);
}

void TavoReport::add_history_button()
{
    auto *button = new QPushButton(tr("История АКБ"), this);
    button->setObjectName(QStringLiteral("tbBatteryHistory"));
    button->setToolTip(tr("Все обслуживания выбранной АКБ"));
    // Beside the battery it is about; the row of save buttons is already as wide as a small screen.
    ui.horizontalLayout_2->addWidget(button);
    connect(button, &QPushButton::clicked, this, [this] {
        BatteryHistoryDialog dialog(this);
        const qint64 battery = ReportDatabase::row_id(numbers_, ui.ed_akb_number->currentIndex());
        if (battery > 0)
            dialog.show_battery(battery);
        dialog.exec();
    });
}
