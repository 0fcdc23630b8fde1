#pragma once
// A report's stage rows, the stage duration shown as hours:minutes:seconds.
#include <QSqlQueryModel>

class ReportDetailsModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;

    QVariant data(const QModelIndex &item, int role = Qt::DisplayRole) const override;
};
