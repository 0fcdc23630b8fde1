#include "reportdetailsmodel.h"

#include "reportdocument.h"

QVariant ReportDetailsModel::data(const QModelIndex &item, int role) const
{
    if (item.column() == 1 && role == Qt::DisplayRole)
        return report_doc::duration_text(QSqlQueryModel::data(item, role).toLongLong());
    return QSqlQueryModel::data(item, role);
}
