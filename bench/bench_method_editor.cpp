// The method editor on a large library: opening the page on 2,000 methods with 10,000 stages, and applying
// one edited method of 20 stages. Run with QT_QPA_PLATFORM=offscreen.
#include "libraryfolder.h"
#include "tavomethodeditor.h"
#include "tavomethodstree.h"
#include "tavostageseditor.h"
#include "tavotabmethodeditor.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QSqlQuery>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// These sizes depend on each other. 20 types of 10 models with 10 links each make 2,000 links, one
// for every method, and the total of 10,000 stages is written into generate_library as a literal.
// Changing one of them means working out the rest again.
constexpr int method_count = 2000;
constexpr int big_method_stages = 20;
constexpr int type_count = 20;
constexpr int models_per_type = 10;
constexpr int links_per_model = 10;

// Global so that it outlives generate_library and keeps the working library in place while the
// benchmarks open it; main resets it before the application object goes.
std::unique_ptr<LibraryFolder> folder;
QString big_method_name;

// Types → models → links, 2,000 methods: the first has 20 stages, the rest 5 or 4, 10,000 stages in all.
bool generate_library()
{
    folder = std::make_unique<LibraryFolder>();
    if (!folder->create_working(tavo::library_charger))
        return false;
    QSqlDatabase db = method_library(tavo::library_charger);
    QSqlQuery q(db);
    // One transaction spans more than 14,000 inserts, so none of them is committed on its own.
    // From here ok carries the first failure: each loop tests it, the remaining inserts are passed
    // over and the function returns false.
    bool ok = db.transaction();
    for (int t = 1; ok && t <= type_count; ++t)
        ok = q.exec(QStringLiteral("INSERT INTO t_akb_type (id, c_name) VALUES (%1, 'Тип %1')").arg(t));
    int model = 0;
    for (int t = 1; ok && t <= type_count; ++t) {
        for (int m = 0; ok && m < models_per_type; ++m) {
            ++model;
            ok = q.exec(QStringLiteral("INSERT INTO t_model (id, c_name, id_type, n_voltage, n_capacity) "
                                       "VALUES (%1, 'Модель %1', %2, 12, 60)")
                            .arg(model)
                            .arg(t));
            for (int l = 0; ok && l < links_per_model; ++l) {
                ok = q.exec(QStringLiteral("INSERT INTO tl_model_method (id_model, id_method) VALUES (%1, %2)")
                                .arg(model)
                                .arg((model * links_per_model + l) % method_count + 1));
            }
        }
    }
    // Prepared once and run for each stage; only the method and the position are bound anew, the
    // other columns are the same in all stages.
    ok = ok
        && q.prepare(QStringLiteral("INSERT INTO t_stage (id_method, id_type, n_pos, n_ch_volt_rate, n_ch_cur_rate, "
                                    "n_finish_flags, n_finish_duration, st_descript) VALUES (:m, 1, :pos, 1.2, 0.1, "
                                    "1, 3600, 'этап')"));
    int stages = 0;
    QSqlQuery method(db);
    for (int id = 1; ok && id <= method_count; ++id) {
        ok = method.exec(QStringLiteral("INSERT INTO t_method (id, c_name, n_volt_rate, n_current_rate, n_duration, "
                                        "n_cycle_count) VALUES (%1, 'Метод %2', 1, 0.1, 0, 1)")
                             .arg(id)
                             .arg(id, 4, 10, QLatin1Char('0')));
        // A method gets 5 stages as long as 4 for each method after it still fit into 10,000.
        // Method 1 takes 20, methods 2 to 1985 take 5 each, which makes 9,940, and the last 15
        // take 4 each, which makes 10,000.
        const int count = id == 1 ? big_method_stages : (stages + 5 <= 10000 - (method_count - id) * 4 ? 5 : 4);
        for (int pos = 1; ok && pos <= count; ++pos) {
            q.bindValue(QStringLiteral(":m"), id);
            q.bindValue(QStringLiteral(":pos"), pos);
            ok = q.exec();
            ++stages;
        }
    }
    // Must equal the name built above for id 1, zero-padded to four digits, because the apply
    // benchmark looks the method up by exact text.
    big_method_name = QStringLiteral("Метод 0001");
    return ok && db.commit() && stages == 10000;
}

void BM_open_page(benchmark::State &state)
{
    for (auto _ : state) {
        // Building the page and destroying it are kept off the clock, so the time is that of
        // open_library plus one read of the tree's item count.
        state.PauseTiming();
        auto page = std::make_unique<TavoTabMethodEditor>();
        state.ResumeTiming();
        page->open_library(tavo::library_charger);
        benchmark::DoNotOptimize(page->methods_tab()->tree()->topLevelItemCount());
        state.PauseTiming();
        if (page->methods_tab()->tree()->topLevelItemCount() != method_count)
            state.SkipWithError("not every method listed");
        page.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_open_page)->Unit(benchmark::kMillisecond)->Iterations(20);

// Showing the methods tab reloads it from the library.
void BM_show_methods_tab(benchmark::State &state)
{
    // The page is opened once, outside the loop, so each timed pass is a reload of a list that is
    // already filled.
    TavoTabMethodEditor page;
    page.open_library(tavo::library_charger);
    for (auto _ : state)
        page.methods_tab()->reload();
}
BENCHMARK(BM_show_methods_tab)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_apply_20_stage_method(benchmark::State &state)
{
    TavoTabMethodEditor page;
    page.open_library(tavo::library_charger);
    TavoMethodEditor *editor = page.methods_tab();
    TavoMethodsTree *tree = editor->tree();
    const auto found = tree->findItems(big_method_name, Qt::MatchExactly, 0);
    if (found.isEmpty()) {
        state.SkipWithError("no method of 20 stages");
        return;
    }
    tree->setCurrentItem(found.first());
    // The actions and widgets are found by object name, and findChild returns null for a name it
    // doesn't find. These strings must therefore change together with the names in the editor.
    QAction *edit = editor->findChild<QAction *>(QStringLiteral("actMethodEdit"));
    QAction *apply = editor->findChild<QAction *>(QStringLiteral("actApply"));
    auto *current = editor->stages()->findChild<QDoubleSpinBox *>(QStringLiteral("edChargeCurrent"));
    auto *list = editor->stages()->findChild<QTreeWidget *>(QStringLiteral("stages_list"));
    double value = 5.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Editing is switched on before any stage is touched, on each pass; setChecked does
        // nothing if the action is already checked.
        edit->setChecked(true);
        // Every stage edited, so all twenty are written.
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            // One spin box serves the whole list, so a stage has to be made current before its
            // value is set.
            list->setCurrentItem(list->topLevelItem(i));
            current->setValue(value);
        }
        // The value runs 5.0, 5.5 and so on up to 9.5, then back to 5.0. It differs from the pass
        // before each time, which matters because a spin box given the value it already holds
        // reports no change.
        value = value > 9 ? 5.0 : value + 0.5;
        state.ResumeTiming();
        apply->trigger();
        state.PauseTiming();
        // Triggering an action returns no result, so the editor still being dirty is the sign that
        // the method was not written.
        if (editor->is_dirty())
            state.SkipWithError("apply failed");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_apply_20_stage_method)->Unit(benchmark::kMillisecond)->Iterations(50);

// Drops debug messages and sends the others to stderr, away from the result table that the
// benchmark library prints to stdout.
void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    // The library is filled before any benchmark runs, since each of them opens it and two rely on
    // its exact contents.
    if (!generate_library()) {
        fprintf(stderr, "cannot generate the library\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Done by hand while the QApplication still exists; left to itself, a global is destroyed only
    // after main has returned.
    folder.reset();
    return 0;
}
