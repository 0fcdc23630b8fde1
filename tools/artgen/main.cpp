// Renders the program's artwork into a folder and writes the resource file that embeds it, or renders the
// program icon for the desktop's icon theme.
#include "drawings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <functional>

namespace {
// One row of the picture table: where the result goes, how large it is in pixels, and how to draw
// it. Keeping pixels apart from drawing units lets one drawing serve several sizes.
struct Picture
{
    // Also the file's path below the output folder, so the file on disk and the resource entry
    // share one name. Some rows have no extension.
    QString path; // resource path without the leading ":/"
    QSize size;
    // Must not be zero in either direction, since render divides by it.
    QSizeF design; // the drawing's own units
    // Holds either a plain drawing function or a small lambda that fixes the extra arguments, such
    // as pressed or the icon kind. It must not be empty, because calling an empty std::function
    // throws.
    std::function<void(QPainter &)> draw;
};

// Builds the full list that main renders and then names in the resource file, in this order. Each
// path must be unique: a repeated one would overwrite the earlier image and be listed twice. A
// drawing may appear in several rows, as draw_apply and draw_undo do under two folders.
QList<Picture> pictures()
{
    using namespace art;
    // For the action and key rows the pixel size equals the design size, so they are drawn at
    // scale 1. Most other icons use more pixels than units, for example 48 for 24.
    const QSize action(60, 60);
    const QSize key(50, 50);
    const QSizeF action_units(60, 60);
    const QSizeF key_units(50, 50);
    // A new picture needs a row here with the design size its drawing was made for; a wrong one
    // would shrink the picture into a corner or cut it off.
    return {
        { "icons/icons/tavo_ready.png", action, action_units, draw_ready_overview },
        { "icons/icons/param.png", action, action_units, draw_device_control },
        { "icons/icons/method_editor.png", action, action_units, draw_method_editor },
        { "icons/icons/settings.png", action, action_units, draw_connection_settings },
        { "icons/icons/style.png", action, action_units, draw_style },
        { "icons/icons/methods.png", action, action_units, draw_device_methods },
        { "icons/icons/report.png", action, action_units, draw_reports },
        { "icons/icons/params.png", action, action_units, draw_device_params },
        { "icons/icons/exit.png", action, action_units, draw_exit },
        { "icons/icons/celvane.png", QSize(256, 256), action_units, draw_program_icon },
        { "icons/icons/logo.png", QSize(150, 90), QSizeF(150, 90), draw_logo },
        { "icons/icons/background.png", QSize(1920, 1080), QSizeF(1920, 1080),
            [](QPainter &p) { draw_background(p, 1920, 1080); } },
        { "icons/icons/checkbox_checked_focus.png", QSize(24, 24), QSizeF(24, 24),
            [](QPainter &p) { draw_checkbox(p, true); } },
        { "icons/icons/checkbox_unchecked_disabled.png", QSize(24, 24), QSizeF(24, 24),
            [](QPainter &p) { draw_checkbox(p, false); } },
        { "tavo/icons/start.png", key, key_units, [](QPainter &p) { draw_start(p, false); } },
        { "tavo/icons/start_pressed.png", key, key_units, [](QPainter &p) { draw_start(p, true); } },
        { "tavo/icons/pause.png", key, key_units, [](QPainter &p) { draw_pause(p, false); } },
        { "tavo/icons/pause_pressed.png", key, key_units, [](QPainter &p) { draw_pause(p, true); } },
        { "tavo/icons/stop.png", key, key_units, [](QPainter &p) { draw_stop(p, false); } },
        { "tavo/icons/stop_pressed.png", key, key_units, [](QPainter &p) { draw_stop(p, true); } },
        { "tavo/icons/reset_error.png", key, key_units, [](QPainter &p) { draw_reset_error(p, false); } },
        { "tavo/icons/reset_error_pressed.png", key, key_units, [](QPainter &p) { draw_reset_error(p, true); } },
        // Control panel: value badges (shown at 40 px) and button icons.
        { "tavo/icons/voltage.png", QSize(80, 80), QSizeF(40, 40), draw_voltage },
        { "tavo/icons/current.png", QSize(80, 80), QSizeF(40, 40), draw_current },
        { "tavo/icons/capacity.png", QSize(80, 80), QSizeF(40, 40), draw_capacity },
        { "tavo/icons/temperature.png", QSize(80, 80), QSizeF(40, 40), draw_temperature },
        { "tavo/icons/work_time.png", QSize(80, 80), QSizeF(40, 40), draw_work_time },
        { "tavo/icons/stage_num.png", QSize(80, 80), QSizeF(40, 40), draw_stage_num },
        { "tavo/icons/cycle_num.png", QSize(80, 80), QSizeF(40, 40), draw_cycle_num },
        { "data/icons/charge.png", QSize(48, 48), QSizeF(24, 24), draw_charge },
        { "data/icons/discharge.png", QSize(48, 48), QSizeF(24, 24), draw_discharge },
        { "tavo/icons/navigate-up.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_navigate(p, true); } },
        { "tavo/icons/navigate-down.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_navigate(p, false); } },
        // Overview: status icons, monitor buttons and compact tile backgrounds.
        { "tavo/icons/control_pause.png", QSize(48, 48), QSizeF(24, 24), draw_monitor_pause },
        { "tavo/icons/mon-clear.png", QSize(48, 48), QSizeF(24, 24), draw_monitor_clear },
        { "tavo/icons/network-receive.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_network(p, network_icon::receive); } },
        { "tavo/icons/network-transmit.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_network(p, network_icon::transmit); } },
        { "tavo/icons/network-idle.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_network(p, network_icon::idle); } },
        { "tavo/icons/network-offline.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_network(p, network_icon::offline); } },
        { "tavo/icons/ledred.png", QSize(48, 48), QSizeF(24, 24), draw_led_red },
        { "tavo/icons/modeU.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_mode(p, 'U', false); } },
        { "tavo/icons/modeUstab.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_mode(p, 'U', true); } },
        { "tavo/icons/modeI.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_mode(p, 'I', false); } },
        { "tavo/icons/modeIstab.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_mode(p, 'I', true); } },
        { "tavo/icons/modeP.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_mode(p, 'P', false); } },
        { "tavo/icons/current_out.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_current_direction(p, true); } },
        { "tavo/icons/current_in.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_current_direction(p, false); } },
        { "tavo/icons/relay_on.png", QSize(200, 48), QSizeF(100, 24), [](QPainter &p) { draw_relay(p, true); } },
        { "tavo/icons/relay_off.png", QSize(200, 48), QSizeF(100, 24), [](QPainter &p) { draw_relay(p, false); } },
        { "data/icons/pause.png", QSize(48, 48), QSizeF(24, 24), draw_pause_sign },
        // Method editor: stage list, stage types and the editor's actions.
        { "data/icons/plus.png", QSize(48, 48), QSizeF(24, 24), draw_plus },
        { "data/icons/minus.png", QSize(48, 48), QSizeF(24, 24), draw_minus },
        { "data/icons/arrow_down.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_arrow_vertical(p, true); } },
        { "data/icons/arrow_up.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_arrow_vertical(p, false); } },
        { "data/icons/left.png", QSize(48, 48), QSizeF(24, 24), draw_left },
        { "data/icons/impulse.png", QSize(48, 48), QSizeF(24, 24), draw_impulse },
        { "data/icons/apply.png", QSize(48, 48), QSizeF(24, 24), draw_apply },
        { "data/icons/undo.png", QSize(48, 48), QSizeF(24, 24), draw_undo },
        { "data/icons/delete.png", QSize(48, 48), QSizeF(24, 24), draw_delete },
        { "data/icons/link.png", QSize(48, 48), QSizeF(24, 24), draw_link },
        { "data/icons/new_group.png", QSize(48, 48), QSizeF(24, 24), draw_new_group },
        { "data/icons/new.png", QSize(48, 48), QSizeF(24, 24), draw_new },
        { "data/icons/edit.png", QSize(48, 48), QSizeF(24, 24), draw_edit },
        { "data/icons/all_methods.png", QSize(48, 48), QSizeF(24, 24), draw_all_methods },
        { "data/icons/new_akb.png", QSize(48, 48), QSizeF(24, 24), draw_new_akb },
        { "data/icons/copy_method.png", QSize(48, 48), QSizeF(24, 24), draw_copy_method },
        { "data/icons/unload.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_library_file(p, true); } },
        { "data/icons/load.png", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_library_file(p, false); } },
        { "tavo/icons/active.png", QSize(184, 82), QSizeF(184, 82), [](QPainter &p) { draw_channel_tile(p, true); } },
        { "tavo/icons/no_active.png", QSize(184, 82), QSizeF(184, 82),
            [](QPainter &p) { draw_channel_tile(p, false); } },
        // Report views and the reports browser.
        { "tavo/icons/save_pdf.png", QSize(64, 64), QSizeF(24, 24),
            [](QPainter &p) { draw_report_icon(p, report_icon::save_pdf); } },
        { "tavo/icons/html.png", QSize(64, 64), QSizeF(24, 24),
            [](QPainter &p) { draw_report_icon(p, report_icon::save_html); } },
        { "tavo/icons/report_save.png", QSize(64, 64), QSizeF(24, 24),
            [](QPainter &p) { draw_report_icon(p, report_icon::save_store); } },
        { "data/icons/report.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_report_icon(p, report_icon::show); } },
        { "data/icons/system-users.png", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_report_icon(p, report_icon::users); } },
        { "icons/icons/checkbox_unchecked_focus.png", QSize(24, 24), QSizeF(24, 24),
            [](QPainter &p) { draw_checkbox(p, false); } },
        // Connection editors and device pages.
        { "multi_iodev_params/tcp", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_link_type(p, link_icon::tcp); } },
        { "multi_iodev_params/udp", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_link_type(p, link_icon::udp); } },
        { "multi_iodev_params/serial", QSize(48, 48), QSizeF(24, 24),
            [](QPainter &p) { draw_link_type(p, link_icon::serial); } },
        { "multi_iodev_params/usb", QSize(48, 48), QSizeF(24, 24), [](QPainter &p) { draw_link_type(p, link_icon::usb); } },
        { "multi_iodev_params/apply.png", QSize(48, 48), QSizeF(24, 24), draw_apply },
        { "multi_iodev_params/undo.png", QSize(48, 48), QSizeF(24, 24), draw_undo },
        { "multi_iodev_params/refresh.png", QSize(48, 48), QSizeF(24, 24), draw_refresh },
        { "tavo/icons/conn_add.png", QSize(96, 96), QSizeF(24, 24), draw_connection_add },
        { "tavo/icons/chan_add.png", QSize(96, 96), QSizeF(24, 24), draw_channel_add },
        { "tavo/icons/conn_remove.png", QSize(96, 96), QSizeF(24, 24), draw_connection_remove },
        { "tavo/icons/arrow_down.png", QSize(64, 64), QSizeF(24, 24),
            [](QPainter &p) { draw_transfer_arrow(p, transfer_arrow::down); } },
        { "tavo/icons/arrow_up.png", QSize(64, 64), QSizeF(24, 24),
            [](QPainter &p) { draw_transfer_arrow(p, transfer_arrow::up); } },
        { "tavo/icons/right.png", QSize(64, 64), QSizeF(24, 24),
            [](QPainter &p) { draw_transfer_arrow(p, transfer_arrow::right); } },
        { "tavo/icons/left.png", QSize(64, 64), QSizeF(24, 24),
            [](QPainter &p) { draw_transfer_arrow(p, transfer_arrow::left); } },
    };
}

// Draws one picture into memory and saves it as file, creating the folders on the way. The target
// is a separate argument because the theme icons have no resource path. Returns false if the image
// could not be saved.
bool render(const Picture &picture, const QString &file)
{
    QImage image(picture.size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before painting; whatever the
    // drawing leaves untouched stays transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Maps drawing units to pixels, separately for each axis: 200 by 48 pixels for 100 by 24 units
    // gives 2 and 2. The design size is real, so small sizes work as well: 16 / 60 is about 0.27.
    // If the proportions differed, the picture would be stretched.
    p.scale(picture.size.width() / picture.design.width(), picture.size.height() / picture.design.height());
    picture.draw(p);
    // Painting must be finished before the image is read for saving.
    p.end();
    // Succeeds if the folder already exists. If it cannot be created, the save below fails and
    // reports it.
    QDir().mkpath(QFileInfo(file).path());
    // The format is named because Qt would otherwise choose it from the extension, which paths
    // such as "multi_iodev_params/tcp" lack.
    return image.save(file, "PNG");
}
// The program icon for the desktop's icon theme: DIR/<N>x<N>/apps/celvane.png at the usual sizes.
int render_theme_icons(const QDir &out)
{
    // Each size is drawn afresh from the 60-unit design instead of being scaled from one image, so
    // edges are smoothed for their own pixel grid.
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        // The path stays empty because these icons are not listed in a resource file.
        const Picture icon { QString(), QSize(size, size), QSizeF(60, 60), art::draw_program_icon };
        // One arg call replaces both %1 marks, so 48 gives "48x48/apps/celvane.png".
        const QString file = out.filePath(QStringLiteral("%1x%1/apps/celvane.png").arg(size));
        if (!render(icon, file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            // The first failure ends the run; sizes already written stay on disk.
            return 1;
        }
    }
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    // Has to exist before anything is rendered, since drawing text with QFont needs the GUI
    // application object.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // This form is tested first because it also has three arguments; otherwise "--theme-icons"
    // would be taken for the output folder and the folder for the resource file's name.
    if (args.size() == 3 && args[1] == QLatin1String("--theme-icons"))
        return render_theme_icons(QDir(args[2]));
    if (args.size() != 3) {
        // value(0) gives an empty string instead of failing if the list has no program name.
        std::fprintf(stderr, "usage: %s OUTPUT_DIR QRC_NAME | --theme-icons OUTPUT_DIR\n", qPrintable(args.value(0)));
        // Wrong usage gives 2 and a failed write gives 1, so a build script can tell them apart.
        return 2;
    }
    const QDir out(args[1]);
    // QSaveFile writes to a temporary file and replaces the real one only on commit, so a run that
    // stops early leaves an existing resource file as it was.
    QSaveFile qrc(out.filePath(args[2]));
    // This comes before any render call has created folders, so the output folder must already
    // exist in this mode.
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(qrc.fileName()));
        return 1;
    }
    QTextStream qrc_text(&qrc);
    // With the prefix "/", a listed path such as icons/icons/exit.png is reached in the program as
    // ":/icons/icons/exit.png".
    qrc_text << "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n";
    for (const Picture &picture : pictures()) {
        // Rendering comes before the entry is written, so the list names only images that were
        // saved.
        if (!render(picture, out.filePath(picture.path))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(picture.path)));
            // Returning without a commit discards the new resource file; the images rendered so
            // far remain.
            return 1;
        }
        // Resource entries are read relative to the resource file's own folder, so QRC_NAME should
        // be a plain file name in the output folder. The path is written without XML escaping, so
        // table paths must not contain characters such as & or <.
        qrc_text << "    <file>" << picture.path << "</file>\n";
    }
    qrc_text << "  </qresource>\n</RCC>\n";
    // The stream keeps text in its own buffer; it must reach the file before commit closes it, or
    // the end of the list would be missing.
    qrc_text.flush();
    // commit also fails if an earlier write to the file went wrong, so this one result covers all
    // the text output.
    return qrc.commit() ? 0 : 1;
}
