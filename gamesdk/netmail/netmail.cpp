// The netmail writer.  Every message is a new numbered file; nothing already
// in the netmail directory is ever written over, since the mailer may be
// reading or sending it.
#include "gamesdk/netmail/netmail.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "doorkit/door_kit.h"
#include "platform/platform.h"

namespace {

// A fixed text field: cut to its width and NUL-padded.
void put_text(uint8_t* p, size_t width, const char* text) {
  std::memset(p, 0, width);
  size_t n = text ? strnlen(text, width) : 0;
  std::memcpy(p, text, n);
}

void get_text(const uint8_t* p, size_t width, char* out) {
  size_t n = strnlen(reinterpret_cast<const char*>(p), width - 1);
  std::memcpy(out, p, n);
  out[n] = '\0';
}

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// How many times a message number is taken again when its file turns out to
// exist already (another program wrote one between the search and the open).
constexpr int kNumberAttempts = 20;

}  // namespace

NetmailHeaderBytes encode_netmail_header(const NetmailHeader& h) {
  NetmailHeaderBytes b{};
  put_text(&b[0], 36, h.from_name);
  put_text(&b[36], 36, h.to_name);
  put_text(&b[72], 72, h.subject);
  put_text(&b[144], 20, h.date_time);
  b[163] = 0;  // the date text always ends inside its field
  put_le16(&b[164], h.times_read);
  put_le16(&b[166], h.dest_node);
  put_le16(&b[168], h.orig_node);
  put_le16(&b[170], h.cost);
  put_le16(&b[172], h.orig_net);
  put_le16(&b[174], h.dest_net);
  put_le16(&b[176], h.dest_zone);
  put_le16(&b[178], h.orig_zone);
  put_le16(&b[180], h.dest_point);
  put_le16(&b[182], h.orig_point);
  put_le16(&b[184], h.reply_to);
  put_le16(&b[186], h.attribute);
  put_le16(&b[188], h.next_reply);
  return b;
}

void decode_netmail_header(const uint8_t* in, NetmailHeader* h) {
  get_text(&in[0], 36, h->from_name);
  get_text(&in[36], 36, h->to_name);
  get_text(&in[72], 72, h->subject);
  get_text(&in[144], 20, h->date_time);
  h->times_read = get_le16(&in[164]);
  h->dest_node = get_le16(&in[166]);
  h->orig_node = get_le16(&in[168]);
  h->cost = get_le16(&in[170]);
  h->orig_net = get_le16(&in[172]);
  h->dest_net = get_le16(&in[174]);
  h->dest_zone = get_le16(&in[176]);
  h->orig_zone = get_le16(&in[178]);
  h->dest_point = get_le16(&in[180]);
  h->orig_point = get_le16(&in[182]);
  h->reply_to = get_le16(&in[184]);
  h->attribute = get_le16(&in[186]);
  h->next_reply = get_le16(&in[188]);
}

std::string netmail_date_text(int year, int month, int day, int hour, int minute, int second) {
  if (month < 1 || month > 12) month = 1;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02d %s %02d  %02d:%02d:%02d", day, kMonths[month - 1],
                ((year % 100) + 100) % 100, hour, minute, second);
  return buf;
}

uint16_t netmail_attribute(const NetmailContext& c) {
  uint16_t a = NETMAIL_ATTR_PRIVATE | NETMAIL_ATTR_LOCAL;
  if (c.crash) a |= NETMAIL_ATTR_CRASH;
  if (c.file_attach) a |= NETMAIL_ATTR_FILE_ATTACHED;
  if (c.kill_sent) a |= NETMAIL_ATTR_KILL_SENT;
  if (c.hold) a |= NETMAIL_ATTR_HOLD;
  return a;
}

std::string netmail_message_text(const NetmailContext& c, const NetAddress& dest, const NetAddress& orig,
                                 const char* text, int length) {
  std::string t;
  char line[96];
  if (dest.point != 0) {
    std::snprintf(line, sizeof line, "\001TOPT %u\r", static_cast<unsigned>(dest.point));
    t += line;
  }
  if (orig.point != 0) {
    std::snprintf(line, sizeof line, "\001FMPT %u\r", static_cast<unsigned>(orig.point));
    t += line;
  }
  std::snprintf(line, sizeof line, "\001INTL %u:%u/%u %u:%u/%u\r", static_cast<unsigned>(dest.zone),
                static_cast<unsigned>(dest.net), static_cast<unsigned>(dest.node),
                static_cast<unsigned>(orig.zone), static_cast<unsigned>(orig.net),
                static_cast<unsigned>(orig.node));
  t += line;
  if (text && length > 0) t.append(text, strnlen(text, static_cast<size_t>(length)));
  if (c.kill_file_sent) t += "\001FLAGS KFS";
  t += '\0';
  return t;
}

int netmail_check_context(const NetmailContext* context) {
  if (!context) return NETMAIL_BAD_PARAMETER;
  if (!netmail_dir_exists(context->netmail_dir)) return NETMAIL_MISSING_DIRECTORY;
  if (context->league_name[0] == '\0') return NETMAIL_BAD_PARAMETER;
  return NETMAIL_SUCCESS;
}

bool netmail_dir_exists(const char* directory) {
  if (!directory || !directory[0]) return false;
  size_t n = strnlen(directory, PATH_CHARS + 1);
  if (n > PATH_CHARS) return false;
  std::string path(directory, n);
  if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return plat::is_directory(path);
}

void netmail_join_path(const char* directory, const char* file_name, std::string* out) {
  *out = directory ? directory : "";
  if (out->empty() || out->back() != '/') *out += '/';
  *out += file_name ? file_name : "";
}

long netmail_next_number(const char* directory) {
  std::string dir = directory ? directory : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  unsigned long highest = 0;
  for (const std::string& name : plat::list_directory(dir, "*.msg", true)) {
    unsigned long n = 0;
    for (char ch : name) {
      if (!std::isdigit(static_cast<unsigned char>(ch))) break;
      n = n * 10 + static_cast<unsigned long>(ch - '0');
      if (n > 0x7fffffffUL) break;
    }
    if (n > highest) highest = n;
  }
  return static_cast<long>(highest + 1);
}

NetmailNumbering netmail_numbering;

namespace {

long take_message_number(const char* directory, bool search_again) {
  NetmailNumbering& n = netmail_numbering;
  const std::string dir = directory ? directory : "";
  if (search_again || n.next <= 0 || n.directory != dir) {
    n.directory = dir;
    n.next = netmail_next_number(directory);
  }
  return n.next;
}

}  // namespace

bool netmail_write_message(const char* directory, const NetmailHeaderBytes& header, const std::string& text) {
  bool search_again = false;
  for (int attempt = 0; attempt < kNumberAttempts; ++attempt) {
    const long number = take_message_number(directory, search_again);
    search_again = true;  // a number that fails below is not taken again
    char name[32];
    std::snprintf(name, sizeof name, "%ld.msg", number);
    std::string path;
    netmail_join_path(directory, name, &path);
    if (plat::file_exists(path)) continue;
    plat::OpenError error;
    int fd = plat::open_file(path, plat::OPEN_WRITE | plat::OPEN_CREATE, plat::Share::DenyReadWrite, &error);
    if (fd < 0) return false;
    // Another writer may have made the file between the test and the open:
    // never write into a message that already holds something.
    if (plat::file_length_fd(fd) != 0) {
      plat::close_file(fd);
      continue;
    }
    bool ok = plat::write_fd(fd, header.data(), header.size()) == static_cast<long>(header.size()) &&
              plat::write_fd(fd, text.data(), text.size()) == static_cast<long>(text.size());
    plat::close_file(fd);
    if (!ok) {
      plat::remove_file(path);
      return false;
    }
    netmail_numbering.next = number + 1;
    return true;
  }
  return false;
}

int netmail_send(NetmailContext* context, const LeagueNode* node, const char* text, int length) {
  if (!node || node->address[0] == '\0' || !text) return NETMAIL_BAD_PARAMETER;
  int check = netmail_check_context(context);
  if (check != NETMAIL_SUCCESS) return check;

  NetAddress dest, orig;
  net_address_parse(&dest, node->address);
  net_address_parse(&orig, context->own_address);

  NetmailHeader h;
  std::memcpy(h.from_name, context->from_name, sizeof h.from_name);
  std::memcpy(h.to_name, context->to_name, sizeof h.to_name);
  std::memcpy(h.subject, context->subject, sizeof h.subject);
  h.from_name[35] = h.to_name[35] = h.subject[71] = '\0';
  plat::LocalTime now = plat::local_time_now();
  std::string date = netmail_date_text(now.year, now.month, now.day, now.hour, now.minute, now.second);
  std::snprintf(h.date_time, sizeof h.date_time, "%s", date.c_str());
  h.dest_node = dest.node;
  h.dest_net = dest.net;
  h.dest_zone = dest.zone;
  h.dest_point = dest.point;
  h.orig_node = orig.node;
  h.orig_net = orig.net;
  h.orig_zone = orig.zone;
  h.orig_point = orig.point;
  h.attribute = netmail_attribute(*context);

  std::string body = netmail_message_text(*context, dest, orig, text, length);
  return netmail_write_message(context->netmail_dir, encode_netmail_header(h), body) ? NETMAIL_SUCCESS
                                                                                   : NETMAIL_GENERAL_FAILURE;
}

int netmail_send_all(NetmailContext* context, const char* text, int length, int skip_number) {
  if (!context || !text) return NETMAIL_BAD_PARAMETER;
  for (const LeagueNode& node : context->nodes) {
    if (node.number == skip_number) continue;
    int result = netmail_send(context, &node, text, length);
    if (result != NETMAIL_SUCCESS) return result;
  }
  return NETMAIL_SUCCESS;
}

void show_netmail_result(int result) {
  switch (result) {
    case NETMAIL_SUCCESS:
      od_printf("`bright cyan`Finished\r\n");
      break;
    case NETMAIL_NO_MORE:
      od_printf("`bright cyan`No more messages to process\n\r");
      break;
    case NETMAIL_GENERAL_FAILURE:
      od_printf("`Bright red`IBBS ERROR: General Failure\n\r");
      od_log_write("IBBS ERROR: General Failure");
      break;
    case NETMAIL_BAD_PARAMETER:
      od_printf("`Bright red`IBBS ERROR: Bad Parameter\n\r");
      od_log_write("IBBS ERROR: Bad Parameter");
      break;
    case NETMAIL_NO_MEMORY:
      od_printf("`Bright red`IBBS ERROR: Not enough memory\n\r");
      od_log_write("IBBS ERROR: Not enough memory");
      break;
    case NETMAIL_MISSING_DIRECTORY:
      od_printf("`Bright red`IBBS ERROR: Missing NetMail Directory\n\r");
      od_log_write("IBBS ERROR: Missing NetMail Directory");
      break;
    case NETMAIL_FILE_OPEN_ERROR:
      od_printf("`Bright red`IBBS ERROR: File Open Error\n\r");
      od_log_write("IBBS ERROR: File Open Error\n\r");
      break;
    default:
      break;
  }
}

static_assert(NETMAIL_HEADER_SIZE == 36 + 36 + 72 + 20 + 13 * 2, "stored message header is 190 bytes");
