// The netmail writer: one FidoNet stored message (FTS-0001 "*.msg") per
// league package or sysop broadcast, dropped into the netmail directory for
// the mailer to carry.
//
// Stored message header, 190 bytes, little-endian, fields back to back:
//
//  offset size field              value written
//     0    36 from user name      context from name, NUL-padded
//    36    36 to user name        context to name, NUL-padded
//    72    72 subject             context subject (a file attach: the file's path)
//   144    20 date and time       "DD Mon YY  HH:MM:SS" and a NUL
//   164     2 times read          0
//   166     2 destination node
//   168     2 origin node
//   170     2 cost                0
//   172     2 origin net
//   174     2 destination net
//   176     2 destination zone
//   178     2 origin zone
//   180     2 destination point
//   182     2 origin point
//   184     2 reply to            0
//   186     2 attribute           Private|Local always, see NETMAIL_ATTR_*
//   188     2 next reply          0
//   190     n message text        kludges, the caller's text, the NUL ending the file
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/durable_file.h"
#include "core/report.h"
#include "gamesdk/job.h"
#include "gamesdk/league_config.h"
#include "gamesdk/net_address.h"

// Results of the transport's operations.
enum NetmailResult : int {
  NETMAIL_SUCCESS = 0,
  NETMAIL_NO_MORE = 1,  // reserved: nothing returns it
  NETMAIL_GENERAL_FAILURE = 2,
  NETMAIL_BAD_PARAMETER = 3,
  NETMAIL_NO_MEMORY = 4,
  NETMAIL_MISSING_DIRECTORY = 5,
  NETMAIL_FILE_OPEN_ERROR = 6,
};

constexpr size_t NETMAIL_HEADER_SIZE = 190;

// Attribute bits (FTS-0001 values).
constexpr uint16_t NETMAIL_ATTR_PRIVATE = 0x0001;
constexpr uint16_t NETMAIL_ATTR_CRASH = 0x0002;
constexpr uint16_t NETMAIL_ATTR_FILE_ATTACHED = 0x0010;
constexpr uint16_t NETMAIL_ATTR_KILL_SENT = 0x0080;
constexpr uint16_t NETMAIL_ATTR_LOCAL = 0x0100;
constexpr uint16_t NETMAIL_ATTR_HOLD = 0x0200;

struct NetmailHeader {
  char from_name[36] = {};
  char to_name[36] = {};
  char subject[72] = {};
  char date_time[20] = {};
  uint16_t times_read = 0;
  uint16_t dest_node = 0;
  uint16_t orig_node = 0;
  uint16_t cost = 0;
  uint16_t orig_net = 0;
  uint16_t dest_net = 0;
  uint16_t dest_zone = 0;
  uint16_t orig_zone = 0;
  uint16_t dest_point = 0;
  uint16_t orig_point = 0;
  uint16_t reply_to = 0;
  uint16_t attribute = 0;
  uint16_t next_reply = 0;
};

using NetmailHeaderBytes = std::array<uint8_t, NETMAIL_HEADER_SIZE>;
NetmailHeaderBytes encode_netmail_header(const NetmailHeader& header);
void decode_netmail_header(const uint8_t* in, NetmailHeader* header);

// "DD Mon YY  HH:MM:SS": the two-digit year is the year modulo 100.
std::string netmail_date_text(int year, int month, int day, int hour, int minute, int second);
// The attribute word the context's options ask for.
uint16_t netmail_attribute(const NetmailContext& context);
// The message text with its kludges and the terminating NUL.
std::string netmail_message_text(const NetmailContext& context, const NetAddress& dest,
                                 const NetAddress& orig, const char* text, int length);

// The message of `context` to `node` with `text` (`length` bytes) as its
// header and its body; NETMAIL_SUCCESS, or why it cannot be written.
int netmail_compose(const NetmailContext* context, const LeagueNode* node, const char* text, int length,
                    NetmailHeaderBytes* header, std::string* body);
// The writes below number their messages from `known`, the job's netmail
// numbers (gamesdk/job.h), which they keep up to date.
int netmail_send(NetmailNumbers& known, const NetmailContext* context, const LeagueNode* node, const char* text,
                 int length);
int netmail_send_all(NetmailNumbers& known, const NetmailContext* context, const char* text, int length,
                     int skip_number);
int netmail_check_context(const NetmailContext* context);
bool netmail_dir_exists(const char* directory);
void netmail_join_path(const char* directory, const char* file_name, std::string* out);
long netmail_next_number(NetmailNumbers& known, const char* directory);
bool netmail_write_message(NetmailNumbers& known, const char* directory, const NetmailHeaderBytes& header,
                           const std::string& text);
// The subjects of the messages in the netmail directory (a package copy
// whose path is among them still waits for the mailer), read in one look.
std::set<std::string> netmail_waiting_subjects(const char* directory);
// Removes the messages that a batch wrote but a run that died never gave
// their number (their work files), when their subject is one of
// `subjects` or their header is cut short (its writer died writing it):
// another program's work in the same directory stays.
void netmail_remove_unnumbered(const char* directory, const std::set<std::string>& subjects);

// Many messages written as one: each under a work name that the mailer does
// not read ("<n>.msg.NEW", its number <n> reserved for it), all of them
// forced to the disk at once, and only then each given its number by a
// rename, the renames forced in their directory together.  The mailer never
// finds one half written; a run that dies leaves some numbered and the rest
// as work files, which the next run removes (netmail_remove_unnumbered) and
// writes again.  Numbers come from the directory's known highest number
// (netmail_next_number) and count on, past every number that a message or a
// work file holds: a work file is never removed or taken over by another
// batch, whose writer may still be about to number it.
class NetmailBatch {
 public:
  NetmailBatch(NetmailNumbers& known, const char* directory);
  // What was added and never published is removed.
  ~NetmailBatch();
  NetmailBatch(const NetmailBatch&) = delete;
  NetmailBatch& operator=(const NetmailBatch&) = delete;
  // Writes the message under its work name.  False when it could not be
  // written; nothing of it is left then.
  bool add(const NetmailHeaderBytes& header, const std::string& text);
  // Composes and adds the message of `context` to `node`; the NetmailResult.
  int add_message(const NetmailContext* context, const LeagueNode* node, const char* text, int length);
  // Forces every message added to the disk and gives each its number, the
  // numbers forced in the directory in one sync: for each add or
  // add_message in turn, true when that message is now in the netmail
  // directory for the mailer (false for one that failed to be added, and
  // for all when the directory could not be forced: they are then removed,
  // as a power cut could still take their numbers back).
  std::vector<bool> publish();

 private:
  unsigned long reserve();

  struct Message {
    bool written = false;
    unsigned long number = 0;
    std::string work;
  };
  NetmailNumbers& known_;
  std::string dir_;  // ends in "/"
  DurableBatch files_;
  std::vector<Message> messages_;
  unsigned long next_ = 0;  // the next number to reserve; 0 before the first
  bool skipped_ = false;    // a number was found taken by another writer
};
// Tells `result` on the report: a line for success, a failure told twice.
void show_netmail_result(const Report& report, int result);
