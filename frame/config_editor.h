// The sysop's configuration editor (the CONFIG mode).
#pragma once

#include <string>
#include <vector>

// Runs the editor on the configuration file named at start-up: starts the
// door kit in local mode itself, shows the settings, and on leaving asks
// whether to save.  False when the sysop left without the file holding his
// changes because a save failed.
bool config_editor();

// The editor's working copy: texts and Yes/No letters, as the fifteen lines
// of the file hold them.
struct ConfigEditorValues {
  std::string sysop_name;
  std::string bbs_name;
  std::string reserved_line;  // line 3 as a whole, keyword included
  std::string bbs_dir;
  std::string max_games;
  std::string length;
  std::string league;
  std::string this_bbs_address;
  std::string netmail_dir;
  char use_logging = 'Y';
  char crash = 'N';
  char hold = 'N';
  char erase_on_send = 'Y';
  std::string inbound_dir;
  std::string total_nodes;
  // BinkleyOutbound, kept after the fifteen lines; empty: no such line.
  std::string binkley_outbound;
  std::vector<std::string> extra_lines;  // after the fifteenth, as they stand
};

// The values shown when there is no configuration file.
ConfigEditorValues config_editor_defaults();
// Reads the file by line position into `values` (lines missing at the end
// keep what `values` held).  False when the file cannot be opened.
bool read_config_by_position(const std::string& path, ConfigEditorValues* values);
// The fifteen lines in their fixed order.
std::string config_file_text(const ConfigEditorValues& values);
// Replaces the file with the fifteen lines; false when it cannot be written.
bool save_config_file(const std::string& path, const ConfigEditorValues& values);
