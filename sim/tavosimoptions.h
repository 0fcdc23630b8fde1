#pragma once
// The simulator's command line: links, channels, batteries, time and faults into a sim_config.
#include "tavosimconfig.h"

#include <QString>
#include <QStringList>

namespace tavo {

enum class sim_parse_result { ok, help, version, error };

// arguments include the program name first. On error, error holds the reason; on help, error holds the help text
// (on version nothing: the caller knows its version).
sim_parse_result parse_sim_arguments(const QStringList &arguments, sim_config &config, QString &error);

// "1-4", "1,3:source", "1-2:charger,5-6:source": channel numbers 1..255 with their modes.
bool parse_channel_list(const QString &text, std::vector<sim_channel_config> &channels, QString &error);
// "N:chemistry:voltage:capacity[:cells[:charge]]" applied to channel N.
bool parse_battery(const QString &text, std::vector<sim_channel_config> &channels, QString &error);

} // namespace tavo
