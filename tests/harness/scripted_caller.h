// A scripted caller: starts the real program the way a Linux BBS starts a
// door (or the way a sysop or cron starts a job), types keys, and watches
// what the door sends on an independent terminal emulator.
//
// Every wait has a timeout; the destructor kills a program that is still
// running (with its whole process group), so a test never leaves one behind.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/caller_screen.h"
#include "tests/harness/game_dir.h"
#include "tests/harness/telnet_client.h"

namespace harness {

constexpr int kDefaultTimeoutMs = 5000;

enum class Program {
  Zr32,  // build/QEL_ZR32 with the game directory as working directory (Windows rules)
  Zr,    // QEL_ZR through a symlink in the game directory (DOS rules: its own directory)
};

enum class LinkMode {
  Socket,  // the caller on an inherited socket named by DOOR32.SYS (comm type 2)
  Stdio,   // the caller on standard input and output (DOOR32.SYS comm type 1, or DOOR.SYS)
  Batch,   // no caller, no terminal: stdin /dev/null, stdout and stderr captured
  Pty,     // a terminal (pseudo-terminal) on stdin, stdout and stderr: the local console
};

enum class DropKind { Door32, DoorSys, None };

struct CallerOptions {
  Program program = Program::Zr32;
  std::string executable;  // another program instead (absolute path), for the harness's own tests
  LinkMode mode = LinkMode::Socket;

  // The command line after the program's name.  Unset: "-N <node> -D <drop
  // file>" in the Socket and Stdio modes, nothing in the others.
  std::optional<std::vector<std::string>> args;

  // The drop file (Socket and Stdio modes).
  DropKind drop = DropKind::Door32;
  std::string drop_dir;           // sub-directory of the game directory; empty: the game directory
  int node = 1;
  std::string user_name = "Test Caller";
  std::string alias;              // empty: the user name
  int time_left = 60;             // minutes
  std::optional<int> seconds_left;  // DOOR.SYS: line 18 instead of time_left * 60
  bool ansi = true;               // emulation 1 (ANSI) or 0 (ASCII)
  bool avatar = false;            // emulation 2 (AVATAR, DOOR32.SYS only), in place of `ansi`
  int comm_type = -1;             // DOOR32.SYS line 1; -1: 2 for Socket, 1 for Stdio
  std::optional<std::string> handle_line;  // DOOR32.SYS line 2 instead of the socket's number
  bool crlf_drop_file = true;     // DOS line ends in the drop file
  std::string door_sys_port = "COM1:";  // DOOR.SYS line 1 ("COM0:" is a local login)
  // Socket mode: the most the link holds of the door's output while the
  // caller reads none (SO_SNDBUF of the door's end); 0 keeps the system's.
  int link_buffer_bytes = 0;

  std::string workdir;            // empty: the game directory
  std::vector<std::string> env;   // "NAME=value" added to the environment
  // The program's random numbers from this seed, whatever it seeds them with
  // (the preload library zr_fixed_seed of the build), so that a call can be
  // played again exactly.
  std::optional<unsigned> seed;

  // What Enter sends: empty is CR LF on a socket (as telnet clients send it),
  // CR otherwise.
  std::string enter;
  bool answer_telnet = true;      // answer the door's option requests
  bool answer_terminal = true;    // answer cursor position reports and the like
  // The bytes' character set on the screen: unset is CP437 for a remote
  // caller (Socket, Stdio) and UTF-8 for the console (Batch, Pty).
  std::optional<bool> utf8_screen;
  // Keys on the link before the program starts (typed while the BBS starts
  // the door), in the Socket, Stdio and Pty modes.
  std::string keys_before_start;
  // The caller's terminal, and in the Pty mode the console window's size too.
  int screen_rows = 25;
  int screen_columns = 80;
};

class ScriptedCaller {
 public:
  ScriptedCaller(GameDir& dir, CallerOptions options = {});
  ~ScriptedCaller();
  ScriptedCaller(const ScriptedCaller&) = delete;
  ScriptedCaller& operator=(const ScriptedCaller&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& drop_file() const { return drop_file_; }  // its path, empty when none
  int door_fd() const { return door_fd_; }                     // the socket's number in the door

  // Keys as the caller types them (on a socket a 255 byte is doubled);
  // send_line adds Enter; send_raw puts the bytes on the link as they are.
  // False when the door is gone.
  bool send(std::string_view keys);
  bool send_line(std::string_view text);
  bool send_raw(std::string_view bytes);

  // Reads what has come, for at most `ms`.
  void pump(int ms);
  // True once `text` (UTF-8) stands on the caller's screen.
  bool wait_for_text(std::string_view text, int timeout_ms = kDefaultTimeoutMs);
  // True once `text` has stood on the screen at any moment, even when the
  // door cleared it at once; screen().last_screen_with(text) shows that screen.
  bool wait_for_seen(std::string_view text, int timeout_ms = kDefaultTimeoutMs);
  // True once the door waits for the caller's next key: it has read every
  // key sent and sits blocked on its link, and everything it wrote before
  // is on the caller's screen.  Exact, with no guessing from a pause in the
  // output, where the door's system call can be read from /proc
  // (sees_door_waits; Socket and Stdio modes); elsewhere a pause of kQuietMs
  // in the output that followed the last keys counts as the wait.
  bool wait_for_key_wait(int timeout_ms = kDefaultTimeoutMs);
  static constexpr int kQuietMs = 150;
  // This machine shows the system call a process is blocked in
  // (/proc/<pid>/syscall, x86-64 Linux).
  static bool sees_door_waits();
  // True once the bytes appear in the door's output (telnet removed).
  bool wait_for_raw(std::string_view bytes, int timeout_ms = kDefaultTimeoutMs);
  // True once the text appears in what the program wrote beside the link
  // (standard output and error in the Socket mode, standard error in Stdio).
  bool wait_for_console(std::string_view text, int timeout_ms = kDefaultTimeoutMs);

  CallerScreen& screen() { return screen_; }
  std::string screen_row(int row) const { return screen_.row_text(row); }
  ScreenCell cell(int row, int column) const { return screen_.cell(row, column); }
  CursorPos cursor() const { return screen_.cursor(); }
  std::string screen_dump() const;
  const std::string& raw_output() const { return raw_; }
  const std::string& console_output() const { return console_; }
  const TelnetClient& telnet() const { return telnet_; }

  // From now on the caller takes nothing more of the door's output (its
  // keys still go): the link fills up and the door's writes wait.
  void stop_reading() { reading_ = false; }
  // What the door has sent that the caller has not read.
  size_t unread_bytes() const;
  // Drops the connection: closes the caller's end of the link.
  void hang_up();
  void send_signal(int signal);
  // The exit code (0-255; exit(-1) is 255; 128 + n for a death by signal n),
  // or nothing when the program is still running after the timeout.
  std::optional<int> wait_exit(int timeout_ms = kDefaultTimeoutMs);
  bool running();
  bool killed_by_signal() const { return signalled_; }

 private:
  void start(GameDir& dir);
  std::string write_drop_file(GameDir& dir);
  bool pump_once(int timeout_ms);  // false when nothing can come any more
  void take(int fd, bool link);
  bool reap(bool block);
  bool write_all(int fd, std::string_view bytes);
  enum class Blocked { Yes, No, Unknown };
  Blocked door_blocked_on_input() const;
  template <class Pred>
  bool wait_until(Pred done, int timeout_ms);

  CallerOptions opt_;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool signalled_ = false;
  int exit_code_ = -1;
  int link_in_ = -1;    // what the door sends (socket, stdout pipe or pty master)
  int link_out_ = -1;   // where the caller's keys go (same as link_in_ for a socket or pty)
  int console_fd_ = -1; // stdout/stderr beside the link
  int door_fd_ = -1;
  std::string drop_file_;
  CallerScreen screen_;
  TelnetClient telnet_;
  std::string raw_;
  int64_t last_output_ms_ = 0;  // when the door's last bytes came
  bool output_since_keys_ = false;
  std::string console_;
  bool utf8_ = false;
  bool reading_ = true;
};

// Runs the sysop job of `args` (its command-line words) in `dir` to its end
// and gives its console text; a test failure, naming the job and showing
// its text, when it does not end within `timeout_ms` or ends with another
// code than `exit_code`.
std::string run_sysop_job(GameDir& dir, const std::vector<std::string>& args, int exit_code = 0,
                          int timeout_ms = 30000);

}  // namespace harness
