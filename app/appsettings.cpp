/*
 * Converts the station's settings between a struct and a JSON file that others may change in the
 * meantime. from_json fills the fields and keeps the object it came from in as_read; to_json turns
 * the fields back into keys. write then compares three versions of a key (as read, as held now, as
 * on disk) and puts in only what changed on this side alone. write_store goes around that
 * comparison and sets one key in the file's present content.
 */
#include "appsettings.h"

#include "jsonobjectfile.h"
#include "paths.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {
const QString key_style = QStringLiteral("style");
const QString key_font_name = QStringLiteral("font-name");
const QString key_font_size = QStringLiteral("font-size");
const QString key_font_bold = QStringLiteral("font-bold");
const QString key_font_italic = QStringLiteral("font-italic");
const QString key_tavo_sizes = QStringLiteral("tavo_splitter_sizes");
const QString key_params_sizes = QStringLiteral("params_splitter_sizes");
const QString key_stages_sizes = QStringLiteral("stages_splitter_sizes");
const QString key_password = QStringLiteral("service-password");
const QString key_runlog_days = QStringLiteral("runlog-days");
const QString key_store = QStringLiteral("store");

// Anything but an array gives an empty list. An element that is not a whole number becomes 0, so
// the sizes after it keep their positions: [300, "x", 500] reads as 300, 0, 500.
QList<int> to_sizes(const QJsonValue &value)
{
    QList<int> sizes;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array)
        sizes.append(element.toInt(0));
    return sizes;
}

QJsonArray to_array(const QList<int> &sizes)
{
    QJsonArray array;
    for (int size : sizes)
        array.append(size);
    return array;
}
} // namespace

AppSettings AppSettings::from_json(const QJsonObject &object)
{
    AppSettings s;
    s.found = true;
    s.as_read = object;
    // An absent key leaves style unset; a key that holds something other than a string gives
    // Fusion.
    if (object.contains(key_style))
        s.style = object.value(key_style).toString(QStringLiteral("Fusion"));
    // The family name decides whether there is a font at all: without it the size, bold and italic
    // keys are ignored. With it, a missing one takes the struct's default (24 pixels, bold,
    // upright).
    if (object.contains(key_font_name)) {
        Font font;
        font.family = object.value(key_font_name).toString();
        font.pixel_size = object.value(key_font_size).toInt(font.pixel_size);
        font.bold = object.value(key_font_bold).toBool(font.bold);
        font.italic = object.value(key_font_italic).toBool(font.italic);
        s.font = font;
    }
    s.tavo_splitter_sizes = to_sizes(object.value(key_tavo_sizes));
    s.params_splitter_sizes = to_sizes(object.value(key_params_sizes));
    s.stages_splitter_sizes = to_sizes(object.value(key_stages_sizes));
    if (object.contains(key_password))
        s.service_password = ServicePassword::from_stored(object.value(key_password).toString());
    // A negative count becomes 0, which keeps every run; a missing one stays at 180.
    s.runlog_days = qMax(0, object.value(key_runlog_days).toInt(s.runlog_days));
    if (object.contains(key_store))
        s.store = store_engine::location::from_json(object.value(key_store).toObject());
    return s;
}

QJsonObject AppSettings::to_json() const
{
    QJsonObject object;
    if (style)
        object.insert(key_style, *style);
    if (font) {
        object.insert(key_font_name, font->family);
        object.insert(key_font_size, font->pixel_size);
        object.insert(key_font_bold, font->bold);
        object.insert(key_font_italic, font->italic);
    }
    object.insert(key_tavo_sizes, to_array(tavo_splitter_sizes));
    object.insert(key_params_sizes, to_array(params_splitter_sizes));
    object.insert(key_stages_sizes, to_array(stages_splitter_sizes));
    if (service_password.is_present())
        object.insert(key_password, service_password.stored());
    object.insert(key_runlog_days, runlog_days);
    if (store) {
        // An object that reads as the same place stays as written (a hand-written one may leave out defaults).
        const QJsonValue read_value = as_read.value(key_store);
        const bool same = read_value.isObject() && store_engine::location::from_json(read_value.toObject()) == *store;
        object.insert(key_store, same ? read_value : QJsonValue(store->to_json()));
    }
    return object;
}

AppSettings AppSettings::read(const QString &path)
{
    QJsonObject object;
    // An Invalid file goes on with an empty object, so found becomes true while the other fields
    // keep their defaults.
    if (read_json_object(path, &object) == JsonFileState::Missing)
        return AppSettings();
    return from_json(object);
}

bool AppSettings::write(const QString &path) const
{
    QJsonObject on_disk;
    read_json_object(path, &on_disk);
    QJsonObject merged = on_disk;
    const QJsonObject own = to_json();
    for (auto it = own.constBegin(); it != own.constEnd(); ++it) {
        // With runlog-days read as 180 and now 90, a file still at 180 gets 90, while a file
        // meanwhile set to 30 keeps 30. A key absent from both as_read and the file is undefined
        // on both sides, so it counts as unchanged there and is written.
        const QJsonValue read_value = as_read.value(it.key());
        const bool changed_here = it.value() != read_value;
        const bool changed_there = on_disk.value(it.key()) != read_value;
        if (changed_here && !changed_there)
            merged.insert(it.key(), it.value());
    }
    if (merged == on_disk && QFileInfo::exists(path))
        return true;
    return write_json_object(path, merged);
}

bool AppSettings::write_store(const QString &path, const store_engine::location &where)
{
    QJsonObject on_disk;
    read_json_object(path, &on_disk);
    on_disk.insert(key_store, where.to_json());
    return write_json_object(path, on_disk);
}

QString settings_file_path()
{
    return app_file_path(QStringLiteral("-config"));
}
