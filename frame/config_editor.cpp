// The configuration editor.  It reads QEL_ZR.CFG by line position, as it
// writes it, and rewrites all fifteen lines in their fixed order on saving.
// Lines after the fifteenth (the door kit's own settings a sysop adds by
// hand) are kept as they stand, after the fifteen; a BinkleyOutbound line
// among them is the editor's own item.
//
// Each line is taken as a whole up to its line end: the first word is the
// keyword, the rest after the blanks is the value.  A value may be empty
// ("League " with no league yet), and such a line still holds only its own
// setting; the following lines never slide up into it.
#include "frame/config_editor.h"

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "doorkit/door_kit.h"
#include "core/game.h"
#include "core/game_config.h"
#include "core/text.h"
#include "core/whole_file.h"
#include "platform/platform.h"

namespace {

// The same help text and box characters the door run sets.
constexpr const char* kStatuslineHelp = "F1 User information   F10 Status line off";
constexpr unsigned char kBoxChars[8] = {218, 196, 183, 179, 212, 188, 205, 186};
constexpr const char* kReservedDefault = "ZarloReserved 0";
constexpr size_t kConfigReadMax = 64 * 1024;  // far more than fifteen lines need
constexpr int kConfigLines = 15;

char rule_character() {
  return od_ansi_or_avatar() ? static_cast<char>(196) : '-';
}

std::string trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// The value of a "Keyword value" line: after the first word and its blanks.
std::string line_value(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  while (i < line.size() && !is_blank(line[i])) ++i;
  while (i < line.size() && is_blank(line[i])) ++i;
  return line.substr(i);
}

std::vector<std::string> file_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();  // written on DOS
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// True when the line's first word is `keyword`, in any case.
bool is_keyword_line(const std::string& line, const char* keyword) {
  std::string word = trimmed(line);
  word = word.substr(0, word.find_first_of(" \t"));
  return strcasecmp(word.c_str(), keyword) == 0;
}

// Texts from the file reach the console only as printable characters, and
// never as colour codes.
void show_value(const std::string& value) {
  for (char c : printable_text(value.c_str())) od_putch(c);
}

void show_title(const char* title_colour, const char* word_colour) {
  od_clr_scr();
  od_printf("%s                    %s %sConfiguration\n\r", title_colour, game_identity.title, word_colour);
  od_printf("`dark red`");
  od_repeat(rule_character(), 79);
  od_printf("\n\r`dark cyan`");
}

void item_line(char letter, const char* label, const std::string& value, bool directory = false) {
  od_printf("`dark cyan`  [`bright cyan`%c`dark cyan`] %-30s`bright cyan`", letter, label);
  if (directory) {
    char shown[48];
    std::snprintf(shown, sizeof shown, "%-40.40s", value.c_str());
    show_value(shown);
  } else {
    show_value(value);
  }
  od_printf("\n\r");
}

void toggle_line(char letter, const char* label, char setting) {
  od_printf("`dark cyan`  [`bright cyan`%c`dark cyan`] %-35s`bright cyan`%s\n\r", letter, label,
            setting == 'Y' ? "Yes" : "No");
}

void choice_prompt() { od_printf("`bright white`Press the key corresponding to the option of your choice: `dark cyan`"); }

// How an item's answer is typed.
// An OptionalDirectory left empty is off.
enum class Input { Text, Digits, Directory, OptionalDirectory, Toggle };

// One item of the main menu.  A digits item keeps its value on an empty
// answer; every answer is checked as the key handler checks the value of
// `keyword` (nullptr: a setting the kit reads, which the game does not check).
struct Item {
  char key;
  const char* label;
  const char* prompt;
  Input input;
  int max_length;
  const char* keyword;
  std::string ConfigEditorValues::*text;
  char ConfigEditorValues::*toggle;
};

using V = ConfigEditorValues;
const Item kItems[] = {
    {'A', "SysOp Name: ", "Enter the SysOp Name: ", Input::Text, 80, nullptr, &V::sysop_name, nullptr},
    {'B', "BBS Name: ", "Enter the BBS Name: ", Input::Text, 80, nullptr, &V::bbs_name, nullptr},
    {'D', "Dropfile Directory: ", "Enter the Directory to your drop files: ", Input::Directory, 128, nullptr,
     &V::bbs_dir, nullptr},
    {'E', "Use Logging: ", nullptr, Input::Toggle, 0, nullptr, nullptr, &V::use_logging},
    {'F', "Total Nodes: ", "Enter the Total Number of Nodes: ", Input::Digits, 4, "TOTALNODES", &V::total_nodes,
     nullptr},
    {'G', "Maximum Games per Day: ", "Enter the Maximum number of games a user can play per day: ", Input::Digits, 4,
     "MAXGAMES", &V::max_games, nullptr},
    {'H', "Tournament Length: ", "Enter the length of the Tournament in days (0 disables reset): ", Input::Digits, 5,
     "LENGTH", &V::length, nullptr},
    {'I', "Inter-BBS League ID: ", "Enter the Inter-BBS League ID: ", Input::Text, 3, "LEAGUE", &V::league, nullptr},
    {'J', "NetMail Address: ", "Enter your BBS Fidonet Address: ", Input::Text, 15, "THISBBSADDRESS",
     &V::this_bbs_address, nullptr},
    {'K', "Inbound File Directory: ", "Enter the path to your inbound file directory: ", Input::Directory, 127,
     "INBOUNDDIR", &V::inbound_dir, nullptr},
    {'L', "NetMail Directory (*.MSG): ", "Enter the path to your netmail directory: ", Input::Directory, 127,
     "NETMAILDIR", &V::netmail_dir, nullptr},
    {'N', "binkd Outbound (no netmail): ", "Enter binkd's outbound directory (empty: use netmail): ",
     Input::OptionalDirectory, 127, "BINKLEYOUTBOUND", &V::binkley_outbound, nullptr},
};

const Item* item_for(char key) {
  for (const Item& item : kItems)
    if (item.key == key) return &item;
  return nullptr;
}

// The keys of the main menu: the items', M, P and Q.
std::string menu_keys() {
  std::string keys;
  for (const Item& item : kItems) keys += item.key;
  return keys + "MPQ";
}

// MoveDelay is kept among the lines after the fifteen: the editor changes
// its line there, or adds one.
constexpr const char* kMoveDelayKey = "MoveDelay";

std::string* move_delay_line(ConfigEditorValues& v) {
  for (std::string& line : v.extra_lines) {
    const std::string text = trimmed(line);
    if (strcasecmp(text.substr(0, text.find_first_of(" \t")).c_str(), kMoveDelayKey) == 0) return &line;
  }
  return nullptr;
}

std::string move_delay_value(ConfigEditorValues& v) {
  const std::string* line = move_delay_line(v);
  return std::to_string(line ? config_number(line_value(trimmed(*line)).c_str(), 0, MOVE_DELAY_MAX_MS)
                             : MOVE_DELAY_DEFAULT_MS);
}

void show_item(const Item& item, const ConfigEditorValues& v) {
  if (item.input == Input::Toggle)
    item_line(item.key, item.label, v.*item.toggle == 'Y' ? "Yes" : "No");
  else
    item_line(item.key, item.label, v.*item.text,
              item.input == Input::Directory || item.input == Input::OptionalDirectory);
}

// The items in the order of their letters, M (the advanced menu) among them.
void show_main_menu(ConfigEditorValues& v) {
  show_title("`bright white`", "`dark cyan`");
  for (const Item& item : kItems)
    if (item.key < 'M') show_item(item, v);
  od_printf("`dark cyan`  [`bright cyan`M`dark cyan`] Advanced Inter-BBS Options\n\r");
  for (const Item& item : kItems)
    if (item.key > 'M') show_item(item, v);
  item_line('P', "Piece Move Delay (ms): ", move_delay_value(v));
  od_printf("`dark cyan`  [`bright cyan`Q`dark cyan`] Quit Configuration\n\r");
  choice_prompt();
}

void toggle(char* setting) { *setting = (*setting == 'Y') ? 'N' : 'Y'; }

std::string input_text(int max_length, unsigned char lowest, unsigned char highest) {
  std::vector<char> buffer(static_cast<size_t>(max_length) + 1, '\0');
  od_input_str(buffer.data(), max_length, lowest, highest);
  return buffer.data();
}

// A directory ends in its separator; one typed with it (either way round)
// stays as typed, and an empty entry is the root.
std::string input_directory(int max_length, bool optional) {
  if (od_any_graphics()) od_set_cursor(15, 7);
  else od_printf("\n\r");
  std::string value = input_text(max_length, 32, 127);
  if (optional && value.empty()) return value;
  if (value.empty() || (value.back() != '/' && value.back() != '\\')) value += '/';
  return value;
}

std::string input_answer(const Item& item) {
  switch (item.input) {
    case Input::Digits: return input_text(item.max_length, '0', '9');
    case Input::Directory: return input_directory(item.max_length, false);
    case Input::OptionalDirectory: return input_directory(item.max_length, true);
    default: return input_text(item.max_length, 32, 127);
  }
}

// An answer the game would not take as it stands is not kept: the sysop is
// told why, below the answer, and the item keeps its value.
void refuse_answer(const Item& item, const std::string& answer, const std::string& why) {
  if (od_any_graphics()) od_set_cursor(15, 7);
  else od_printf("\n\r");
  od_printf("`bright red`Not taken: ");
  show_value(why);
  od_printf(".`cyan` Press any key.");
  od_log_write(("CONFIG: " + std::string(item.label) + printable_text(answer.c_str()) + " not taken: " + why).c_str());
  od_get_key(true);
}

void edit_item(const Item& item, ConfigEditorValues* v) {
  if (item.input == Input::Toggle) {
    toggle(&(v->*item.toggle));
    return;
  }
  od_printf("`bright cyan`%s`bright white`", item.prompt);
  std::string answer = input_answer(item);
  // No number at all is no answer: the one held stays.
  if (item.input == Input::Digits && answer.empty()) return;
  std::string why = item.keyword ? config_value_problem(item.keyword, answer.c_str()) : "";
  if (!why.empty()) {
    refuse_answer(item, answer, why);
    return;
  }
  v->*item.text = answer;
}

// An empty answer keeps the setting; a number above the most is the most.
void input_move_delay(ConfigEditorValues* v) {
  od_printf("`bright cyan`Enter the pause for each square a piece moves, in ms (300): `bright white`");
  std::string typed = input_text(4, '0', '9');
  if (typed.empty()) return;
  const std::string line = std::string(kMoveDelayKey) + " " +
                           std::to_string(config_number(typed.c_str(), 0, MOVE_DELAY_MAX_MS));
  if (std::string* old = move_delay_line(*v)) *old = line;
  else v->extra_lines.push_back(line);
}

void advanced_menu(ConfigEditorValues* v) {
  for (;;) {
    show_title("`bright cyan`", "`cyan`");
    toggle_line('A', "Crash Mail ALL Messages: ", v->crash);
    toggle_line('B', "Hold ALL Messages: ", v->hold);
    toggle_line('C', "Erase Messages After Sending: ", v->erase_on_send);
    od_printf("`dark cyan`  [`bright cyan`Q`dark cyan`] Quit Back to Main Configuration\n\r\n\r");
    choice_prompt();
    switch (od_get_answer("ABCQ")) {
      case 'A': toggle(&v->crash); break;
      case 'B': toggle(&v->hold); break;
      case 'C': toggle(&v->erase_on_send); break;
      default: return;
    }
  }
}

enum class SaveAnswer { Saved, NotSaved, Failed };

// The save question.  A file that cannot be written keeps the sysop in the
// editor with every change (Failed).
SaveAnswer save_question(const std::string& path, const ConfigEditorValues& v) {
  od_printf("`cyan`Save any changes (`bright cyan`Y`cyan`/`bright cyan`n`cyan`)? ");
  if (od_get_answer("YN\r") == 'N') return SaveAnswer::NotSaved;
  errno = 0;
  if (save_config_file(path, v)) return SaveAnswer::Saved;
  const std::string why = plat::error_text(errno);
  od_printf("\n\r`bright red`Unable to save the configuration file `bright white`");
  show_value(path);
  od_printf("`bright red`: ");
  show_value(why);
  od_printf("\n\r`cyan`Press any key to return to the configuration.");
  std::string line = "Unable to save configuration file " + path + ": " + why;
  od_log_write(line.c_str());
  od_get_key(true);
  return SaveAnswer::Failed;
}

// The box the sysop types in stands over the menu: its inside is blanked
// first, so no menu text shows through beside the prompt and the answer.
void input_box() {
  od_draw_box(5, 12, 75, 16);
  od_set_attrib(7);
  for (int row = 13; row <= 15; ++row) {
    od_set_cursor(row, 6);
    od_repeat(' ', 69);
  }
  od_set_cursor(14, 7);
}

// True when the file holds what the sysop chose: saved, or left without a
// save after none had failed.
bool run_editor(const std::string& path, ConfigEditorValues& v) {
  bool save_failed = false;
  const std::string keys = menu_keys();
  for (;;) {
    show_main_menu(v);
    char key = od_get_answer(keys.c_str());
    if (od_any_graphics()) {
      input_box();
    } else {
      od_printf("\n\r");
    }
    if (const Item* item = item_for(key)) {
      edit_item(*item, &v);
    } else if (key == 'M') {
      advanced_menu(&v);
    } else if (key == 'P') {
      input_move_delay(&v);
    } else {  // Q
      switch (save_question(path, v)) {
        case SaveAnswer::Saved: return true;
        case SaveAnswer::NotSaved: return !save_failed;
        case SaveAnswer::Failed: save_failed = true; break;
      }
    }
  }
}

}  // namespace

ConfigEditorValues config_editor_defaults() {
  ConfigEditorValues v;
  v.sysop_name = "No Name";
  v.bbs_name = "No Board";
  v.reserved_line = kReservedDefault;
  v.bbs_dir = "C:/BBS/";
  v.max_games = "5";
  v.length = "0";
  v.league = "00";
  v.this_bbs_address = "1:1/0";
  v.netmail_dir = "C:/FD/NETMAIL/";
  v.use_logging = 'Y';
  v.crash = 'N';
  v.hold = 'N';
  v.erase_on_send = 'Y';
  v.inbound_dir = "C:/FD/inbound/";
  v.total_nodes = "1";
  return v;
}

bool read_config_by_position(const std::string& path, ConfigEditorValues* values) {
  // A file past the limit is read as far as the limit, and one with a bad
  // read as far as it went: the editor shows what it has.
  std::string bytes;
  WholeFile read = read_whole_file(path, kConfigReadMax, &bytes);
  if (read == WholeFile::NotFound || read == WholeFile::CannotOpen) return false;
  std::vector<std::string> lines = file_lines(bytes);
  std::string* text_lines[kConfigLines] = {
      &values->sysop_name,  &values->bbs_name,         nullptr,
      &values->bbs_dir,     &values->max_games,        &values->length,
      &values->league,      &values->this_bbs_address, &values->netmail_dir,
      nullptr,              nullptr,                   nullptr,
      nullptr,              &values->inbound_dir,      &values->total_nodes,
  };
  values->extra_lines.clear();
  for (size_t i = kConfigLines; i < lines.size(); ++i) {
    if (is_keyword_line(lines[i], "BinkleyOutbound")) values->binkley_outbound = line_value(lines[i]);
    else values->extra_lines.push_back(lines[i]);
  }
  for (size_t i = 0; i < lines.size() && i < kConfigLines; ++i) {
    const std::string& line = lines[i];
    const std::string value = line_value(line);
    switch (i) {
      case 2:  // reserved: kept as it stands
        values->reserved_line = trimmed(line).empty() ? kReservedDefault : line;
        break;
      case 9:
        values->use_logging = strcasecmp(trimmed(line).c_str(), "DisableLogging") == 0 ? 'N' : 'Y';
        break;
      case 10:
        values->crash = strcasecmp(value.c_str(), "YES") == 0 ? 'Y' : 'N';
        break;
      case 11:
        values->hold = strcasecmp(value.c_str(), "YES") == 0 ? 'Y' : 'N';
        break;
      case 12:
        values->erase_on_send = strcasecmp(value.c_str(), "NO") == 0 ? 'N' : 'Y';
        break;
      default:
        *text_lines[i] = value;
        break;
    }
  }
  return true;
}

std::string config_file_text(const ConfigEditorValues& v) {
  auto yes_no = [](char c) { return c == 'Y' ? "Yes" : "No"; };
  std::string t;
  t += "SysopName " + v.sysop_name + "\n";
  t += "SystemName " + v.bbs_name + "\n";
  t += v.reserved_line + "\n";
  t += "BBSDir " + v.bbs_dir + "\n";
  t += "MaxGames " + v.max_games + "\n";
  t += "Length " + v.length + "\n";
  t += "League " + v.league + "\n";
  t += "ThisBBSAddress " + v.this_bbs_address + "\n";
  t += "NetMailDir " + v.netmail_dir + "\n";
  t += v.use_logging == 'N' ? "DisableLogging\n" : ";DisableLogging\n";
  t += std::string("Crash ") + yes_no(v.crash) + "\n";
  t += std::string("Hold ") + yes_no(v.hold) + "\n";
  t += std::string("EraseOnSend ") + yes_no(v.erase_on_send) + "\n";
  t += "InboundDir " + v.inbound_dir + "\n";
  t += "TotalNodes " + v.total_nodes + "\n";
  if (!v.binkley_outbound.empty()) t += "BinkleyOutbound " + v.binkley_outbound + "\n";
  for (const std::string& line : v.extra_lines) t += line + "\n";
  return t;
}

// Written beside the old file and put in its place only when complete, so a
// full disk or a crash never leaves half a configuration behind.
bool save_config_file(const std::string& path, const ConfigEditorValues& values) {
  return write_whole_file(path, config_file_text(values), WriteFlush::ToDisk, path + ".NEW") == WholeWrite::Written;
}

bool config_editor() {
  od_control.force_local = true;
  od_control.local_mode = true;
  od_init();
  od_set_statusline(STATUS_NONE);
  od_control.statusline_enabled = false;
  od_clr_scr();
  od_control.statusline_help = kStatuslineHelp;
  std::memcpy(od_control.box_chars, kBoxChars, sizeof kBoxChars);

  const std::string path = od_control.config_file.empty() ? game_path("QEL_ZR.CFG") : od_control.config_file;
  ConfigEditorValues values = config_editor_defaults();
  read_config_by_position(path, &values);
  return run_editor(path, values);
}
