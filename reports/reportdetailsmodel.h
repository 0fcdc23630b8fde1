#pragma once
// A report's stage rows, the stage duration shown as hours:minutes:seconds; and the list of a battery's reports,
// its totals rounded as the report shows them and each report's verdict.
#include <QSqlQueryModel>

class ReportDetailsModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
};

// Rows of report_sql::report_list(). The edit role gives the stored values as they are.
class ReportListModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    static constexpr int energy_column = 6;
    static constexpr int capacity_column = 7;

    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;

    // A stored total (A·h) in whole mA·h, as hundredths: a floating-point residue reads as "0.00".
    static QString total_text(double amp_hours);
};
