#pragma once
// The runs of one channel kept in the run log: start, duration, method, end state, capacity; one can be opened
// as a chart or saved as CSV.
#include "csvwriter.h"
#include "runlogtypes.h"

#include <QDialog>

class QTableWidget;
class QPushButton;

class TavoRunsDialog : public QDialog
{
    Q_OBJECT
public:
    TavoRunsDialog(const QString &log_path, const QString &connection, int channel, QWidget *parent = nullptr);

    int run_count() const;
    qint64 selected_run() const;
    void select_row(int row);
    // Text of the end-state column for a run.
    static QString end_text(const runlog::run_info &run);
    // Writes the selected run as CSV; false when nothing is selected or writing failed.
    bool export_selected(QIODevice *device, runlog::csv_dialect dialect);

signals:
    void open_requested(qint64 run);

private:
    void fill();
    void update_buttons();

    QString m_path;
    QString m_connection;
    int m_channel;
    QVector<runlog::run_info> runs;
    QTableWidget *table;
    QPushButton *open_button;
    QPushButton *export_button;
};
