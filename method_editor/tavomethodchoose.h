#pragma once
// Lets the operator pick a library method for a channel: by battery model,
// or from all methods with a typed battery voltage and capacity; shows the
// limits the chosen method will set.
#include "method_full_t.h"
#include "ui_tavomethodchoose.h"

#include <QDialog>
#include <QPersistentModelIndex>

class QTextCodec;
class QTreeWidgetItem;

class TavoMethodChoose : public QDialog
{
    Q_OBJECT

public:
    explicit TavoMethodChoose(QWidget *parent = nullptr);
    ~TavoMethodChoose() override;

    void set_kind(int kind);
    void begin_choice(bool abstract);
    void reopen(bool clear);
    void close_library();
    int exec() override;
    // The selected method computed for the chosen battery; false without one.
    bool get_selected_method(tavo::method_full_t &out, QTextCodec *codec = nullptr, QString *model_name = nullptr);

    const Ui::TavoMethodChoose &form() const { return ui; }

    // Lays the dialog out for a screen this wide: where the two limit groups do not fit side by side under the
    // list, they are stacked beside it. exec() calls it for the dialog's screen.
    void fit_width(int available);
    bool limits_beside_list() const { return beside_list; }

    // Puts the choice on a battery model (or a battery type of that name) and, under the model, on the method
    // with that identifier when it is there; false when the library has no such model or type.
    bool offer(const QString &model, quint16 method_id);

public slots:
    void sl_method_selected(QTreeWidgetItem *item);
    void editVoltage();
    void editCapacity();

private:
    void edit_cell(QDoubleSpinBox *box, int role, int column);
    void forget_gone_selection();

    Ui::TavoMethodChoose ui;
    int kind = 1;
    QTreeWidgetItem *selected = nullptr;
    QPersistentModelIndex selected_index; // invalid once the row is gone, when `selected` dangles
    bool abstract_mode = false;
    bool beside_list = false;
};
