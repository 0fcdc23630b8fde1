#pragma once
// The method editor page: the library as types → models → methods in one
// tab and as the flat list of all methods in the other. While one tab holds
// unsaved edits the other cannot be chosen.
#include "tavogroupwidget.h"
#include "ui_tavotabmethodeditor.h"

class TavoTabMethodEditor : public TavoGroupWidget
{
    Q_OBJECT

public:
    explicit TavoTabMethodEditor(QWidget *parent = nullptr);

    // Entering the page: both tabs on the library of this kind.
    void open_library(int kind);
    // Leaving the page.
    void store_user_values();
    bool has_unsaved_edits() const;
    QList<int> get_splitter_sizes() const;
    void set_splitter_sizes(const QList<int> &sizes);

    TavoMethodEditor *models_tab() const { return ui.tabAKB; }
    TavoMethodEditor *methods_tab() const { return ui.tabMethods; }

public slots:
    void editChanged();
    void on_tabWidget_currentChanged(int index);

private:
    void show_read_only_notice();

    Ui::TavoTabMethodEditor ui;
};
