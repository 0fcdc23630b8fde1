#pragma once
// The settings file beside the program: widget style, font, splitter pane sizes, service password, where the
// stores live.
#include "servicepassword.h"
#include "storeengine.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct AppSettings
{
    struct Font
    {
        QString family;
        int pixel_size = 24;
        bool bold = true;
        bool italic = false;
    };

    // False when the file is missing or cannot be opened; the window then applies its defaults.
    bool found = false;
    std::optional<QString> style;
    std::optional<Font> font;
    QList<int> tavo_splitter_sizes;
    QList<int> params_splitter_sizes;
    QList<int> stages_splitter_sizes;
    // Present only when the file had the key.
    ServicePassword service_password;
    // Runs in the run log older than this are removed at start; 0 keeps them all.
    int runlog_days = 180;
    // Where the reports and method libraries live; absent until the file has it or the operator sets it, so a
    // station that never touched it writes no "store" key.
    std::optional<store_engine::location> store;
    // The file's object as read. Others write the file while the station runs (the password tool), so a
    // write changes only the keys whose values differ from these and leaves every other key as the file has it.
    QJsonObject as_read;

    static AppSettings from_json(const QJsonObject &object);
    QJsonObject to_json() const;

    // An empty or unparsable file counts as found but holds nothing.
    static AppSettings read(const QString &path);
    // Writes the keys changed since as_read over the file's present content, unless the file itself
    // changed that key meanwhile. Atomic; the old file stays on failure and a read-only file is never
    // replaced. True also when there was nothing to change.
    bool write(const QString &path) const;
    // Replaces only the "store" object in the file now, leaving every other key as the file has it.
    static bool write_store(const QString &path, const store_engine::location &where);
};

// "<program folder>/<application name>-config.json"
QString settings_file_path();
