#pragma once
// The method editor as the main window's page: the window's hooks and the
// stages editors' pane sizes on top of the two-tab editor.
#include "pagehooks.h"
#include "panesizes.h"
#include "tavotabmethodeditor.h"

class MethodEditorPage : public TavoTabMethodEditor, public MethodEditorHooks, public PaneSizeOwner
{
    Q_OBJECT

public:
    using TavoTabMethodEditor::TavoTabMethodEditor;

    bool has_unsaved_edits() const override { return TavoTabMethodEditor::has_unsaved_edits(); }
    void enter_editor(int channel_type) override { open_library(channel_type); }
    void leave_editor() override { store_user_values(); }

    QList<int> pane_sizes() const override { return get_splitter_sizes(); }
    void apply_pane_sizes(const QList<int> &sizes) override { set_splitter_sizes(enough_pane_sizes(sizes, 1)); }
};
