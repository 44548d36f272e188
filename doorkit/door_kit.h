// The door kit: everything that touches the caller.  The game names only the
// od_ operations and the od_control fields below; the kit alone talks to the
// caller's link (local console, inherited socket, standard I/O), reads the
// drop file, keeps the screen model, writes the log and starts child programs.
//
// Text given to od_printf may hold colour codes between back-quotes
// ("`bright cyan`"): blank-separated words, any case.  BLACK 0, BLUE 1,
// GREEN 2, CYAN 3, RED 4, MAGENTA 5, YELLOW/BROWN 6, WHITE/GREY 7; the first
// colour is the foreground, a later one the background; BRIGHT adds 8,
// FLASHING 128; other words are ignored.  Each code starts from 7, so an empty
// code ("``") is grey on black.  Colour bytes are sent only when the attribute
// changes; a plain terminal never gets an escape sequence.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Extended key codes returned by od_get_key (plain characters are 1..255).
enum OdKey : int {
  OD_KEY_NONE = 0,
  OD_KEY_UP = 0x101,
  OD_KEY_DOWN,
  OD_KEY_LEFT,
  OD_KEY_RIGHT,
  OD_KEY_HOME,
  OD_KEY_END,
  OD_KEY_INSERT,
  OD_KEY_DELETE,
  OD_KEY_PGUP,
  OD_KEY_PGDN,
  OD_KEY_F1,
  OD_KEY_F10,
};

// Values of od_control.user_attribute.
constexpr int OD_ATTRIB_CLEAR_SCREEN = 2;  // the caller accepts screen clearing

// Status line modes for od_set_statusline.
enum OdStatusline { STATUS_NORMAL = 0, STATUS_NONE = 8, STATUS_HELP = 9 };

// How the caller is connected.  Memory is the link of the unit tests
// (doorkit/testing/memory_link.h); the programs never set it.
enum class OdLink { Local, Socket, Stdio, Memory };

using OdKeyHandler = void (*)(const char* keyword, const char* value);
using OdExitRoutine = void (*)();

struct OdControl {
  // ---- read by the game (filled by od_init from the drop file / command line)
  char user_name[36] = {};     // the caller's name (typed in local mode)
  char user_handle[36] = {};   // the caller's alias at the BBS (the name when there is none)
  char system_name[41] = {};   // the BBS's name (SystemName of the configuration file)
  char sysop_name[41] = {};    // the sysop's name
  int node = 0;                // node number (-N, or the drop file)
  bool local_mode = false;     // -L (or a batch mode): the sysop at this console, no drop file
  bool user_ansi = false;
  bool user_avatar = false;
  bool user_rip = false;
  int user_attribute = OD_ATTRIB_CLEAR_SCREEN;
  int user_timelimit = 60;     // minutes left when the door started
  OdLink link = OdLink::Local;

  // ---- written by the game before od_init
  std::string program_name;    // "Tournament Zarlo V1.10"
  std::string version_text;    // "Version 1.10": under the name in the option list (-?)
  std::string config_file;     // the configuration file the kit reads at od_init
  std::string log_file;        // the log file (empty: no log)
  std::string drop_path;       // -D: the drop file or its directory
  OdKeyHandler config_key_handler = nullptr;  // called for every keyword line
  OdExitRoutine before_exit = nullptr;        // runs first in od_exit
  std::string statusline_help;  // help text of the status line
  bool statusline_enabled = true;
  unsigned char box_chars[8] = {218, 196, 183, 179, 212, 188, 205, 186};
  bool clear_on_exit = true;
  // The kit never asks for the caller's name: in local mode the game does.
  bool logging_enabled = true; // cleared by the DisableLogging keyword
  bool force_local = false;    // set by a batch mode: no drop file, no link

  // ---- the kit's own settings from the configuration file
  std::string bbs_dir;         // BBSDir: where the BBS writes its drop files
  int inactivity_seconds = 300;  // InactivityTimeout; 0 disables it
  // OutputTimeout: a caller whose link takes none of the door's output for
  // this long is gone (1 to 86400)
  int output_timeout_seconds = 60;
  bool utf8 = false;           // UTF8 Yes: translate CP437 to UTF-8 for the caller
  int socket_fd = -1;          // -H, or line 2 of DOOR32.SYS
  std::string log_program = "QEL_ZR";  // the program's tag in every log line
};

extern OdControl od_control;

// The terminal flags as one value, for the game to hand to the code that
// picks a screen's form.  What the caller's terminal can show: the screens
// that place text with the cursor want ANSI or RIP; the line-drawing
// characters also reach an AVATAR terminal.
struct OdTerminal {
  bool ansi = false;
  bool avatar = false;
  bool rip = false;
  bool ansi_or_rip() const { return ansi || rip; }
  bool ansi_or_avatar() const { return ansi || avatar; }
  bool any_graphics() const { return ansi || avatar || rip; }
};
inline OdTerminal od_terminal() { return {od_control.user_ansi, od_control.user_avatar, od_control.user_rip}; }
inline bool od_ansi_or_rip() { return od_terminal().ansi_or_rip(); }
inline bool od_ansi_or_avatar() { return od_terminal().ansi_or_avatar(); }
inline bool od_any_graphics() { return od_terminal().any_graphics(); }

// Start and end.
void od_parse_cmd_line(int argc, char** argv);
void od_parse_cmd_line(const char* command_line);
void od_init();
// Runs the exit routine first, then closes the link (never hangs up) and ends
// the process with `code`.
[[noreturn]] void od_exit(int code, bool hang_up = false);

// Output.
void od_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void od_vprintf(const char* format, va_list args);
// As od_printf, with `delimiter` around the colour codes in place of the
// back-quote: for text that shows back-quoted codes to the caller as they
// stand.
void od_printf_delimited(char delimiter, const char* format, ...) __attribute__((format(printf, 2, 3)));
void od_disp_str(const char* text);           // colour codes are interpreted
void od_putch(char c);
void od_repeat(char c, int count);
void od_disp_emu(const char* text, bool remote);  // raw ANSI/AVATAR text, kept in the screen model
void od_clr_scr();
void od_clr_line();
void od_set_cursor(int row, int column);
void od_set_attrib(int attribute);

// Input.
int od_get_key(bool wait);                    // 0 when none and not waiting
// Sends what waits for the caller, then waits at most `ms` milliseconds for
// a key: the key, or 0 when none came (a pause that a key ends).
int od_get_key_within(int ms);
char od_get_answer(const char* keys);         // waits for one of `keys`, any case
void od_input_str(char* buffer, int max_length, unsigned char lowest, unsigned char highest);
void od_clear_keybuffer();

// Screens.
bool od_send_file(const char* name);          // with no extension: .RIP, .AVT, .ANS or .ASC by the terminal
bool od_draw_box(int left, int top, int right, int bottom);
struct OdWindow;
OdWindow* od_window_create(int left, int top, int right, int bottom, const char* title,
                           int board_attr, int title_attr, int inside_attr);
bool od_window_remove(OdWindow* window);
constexpr int OD_SCREEN_ROWS = 25;
constexpr int OD_SCREEN_COLUMNS = 80;
constexpr int OD_SCREEN_BUFFER_SIZE = OD_SCREEN_ROWS * OD_SCREEN_COLUMNS * 2 + 16;
bool od_save_screen(void* buffer);            // OD_SCREEN_BUFFER_SIZE bytes
bool od_restore_screen(void* buffer);

// Pop-up menu: items separated by "|", hot keys marked with "^".  Returns the
// item number from 1, or 0 when the caller pressed Escape.
int od_popup_menu(const char* title, const char* items, int left, int top, int level);
// Full-screen editor in the area (rows and columns from 1).  `menu_callback`
// is called on Ctrl-Z and Escape; it returns true when editing ends.
// Returns the text (lines ended by "\r\n").
using OdEditMenuCallback = bool (*)();
std::string od_multiline_edit(const std::string& initial, int left, int top, int right,
                              int bottom, size_t max_length, OdEditMenuCallback menu_callback);

// Sends what waits for the caller (output is kept until the door waits for
// a key, pauses or ends), then waits `ms` milliseconds: the door's pauses.
void od_sleep(int ms);

// Log, status line, child programs.
void od_log_write(const char* text);
void od_set_statusline(int mode);
// Runs a child program from an argument vector (no shell).  Returns -1 when it
// could not be started, otherwise its exit code.
int od_spawn(const std::vector<std::string>& argv);
// The same, run in `directory`, and no file the program writes there may grow
// past `max_file_bytes` (a program that tries is stopped and counts as failed,
// -1 or its error code).
int od_spawn(const std::vector<std::string>& argv, int64_t max_file_bytes, const std::string& directory);

// ---- The screen model, for tests and for the kit's own redraws.
struct OdCell {
  unsigned char ch;
  unsigned char attr;
};
OdCell od_screen_cell(int row, int column);   // rows and columns from 1
int od_cursor_row();
int od_cursor_column();
int od_current_attrib();
