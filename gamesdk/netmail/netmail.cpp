// The netmail writer.  Every message is a new numbered file; nothing already
// in the netmail directory is ever written over, since the mailer may be
// reading or sending it.
#include "gamesdk/netmail/netmail.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"
#include "core/report.h"
#include "core/durable_file.h"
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

// How many numbers a message tries when another writer makes the work file
// of each first.
constexpr int kNumberAttempts = 20;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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

namespace {

std::string message_path(const std::string& dir, unsigned long number) {
  return dir + std::to_string(number) + ".msg";
}

}  // namespace

long netmail_next_number(NetmailNumbers& known, const char* directory) {
  std::string dir = directory ? directory : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  // The stamp is taken before the look, so a change during it shows next time.
  int64_t stamp = plat::modified_stamp(dir.empty() ? "." : dir);
  if (stamp >= 0 && known.dir == dir && known.stamp == stamp && !plat::file_exists(message_path(dir, known.highest + 1)))
    return static_cast<long>(known.highest + 1);
  unsigned long highest = 0;
  // Every entry counts, not only the messages: a directory, a link or a pipe
  // named like a message takes its number too, so the next number is always
  // free.
  for (const std::string& name : plat::list_directory(dir, "*.msg", false)) {
    unsigned long n = 0;
    for (char ch : name) {
      if (!std::isdigit(static_cast<unsigned char>(ch))) break;
      n = n * 10 + static_cast<unsigned long>(ch - '0');
      if (n > 0x7fffffffUL) break;
    }
    if (n > highest) highest = n;
  }
  known = NetmailNumbers{dir, stamp, highest};
  return static_cast<long>(highest + 1);
}

namespace {

std::string netmail_directory_of(const char* directory) {
  std::string dir = directory ? directory : "";
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

enum class Subject { Read, CutShort, Unreadable };

// The subject of the stored message at `path`.  A message that its writer
// still holds open cannot be read (the writer denies others while it
// writes); one whose header is not whole was cut short.
Subject read_subject(const std::string& path, std::string* subject) {
  plat::OpenError error;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &error);
  if (fd < 0) return Subject::Unreadable;
  uint8_t bytes[NETMAIL_HEADER_SIZE];
  long n = plat::read_at(fd, 0, bytes, sizeof bytes);
  plat::close_file(fd);
  if (n < 0) return Subject::Unreadable;
  if (n != static_cast<long>(sizeof bytes)) return Subject::CutShort;
  NetmailHeader header;
  decode_netmail_header(bytes, &header);
  *subject = header.subject;
  return Subject::Read;
}

}  // namespace

NetmailBatch::NetmailBatch(NetmailNumbers& known, const char* directory)
    : known_(known), dir_(netmail_directory_of(directory)) {}

NetmailBatch::~NetmailBatch() {
  for (const Message& m : messages_)
    if (m.written) plat::remove_file(m.work);
}

unsigned long NetmailBatch::reserve() {
  if (next_ == 0) next_ = static_cast<unsigned long>(netmail_next_number(known_, dir_.c_str()));
  for (;;) {
    // Every entry under a number counts as taken, whatever it is: a message
    // there means another writer has gone past the known highest number.
    std::string path = message_path(dir_, next_);
    if (plat::file_exists(path)) {
      skipped_ = true;
      ++next_;
      continue;
    }
    // Another writer's message on its way, or one a dead run left: never
    // removed or taken over here, since its writer may still number it.
    if (plat::file_exists(durable_work_path(path))) {
      ++next_;
      continue;
    }
    return next_++;
  }
}

bool NetmailBatch::add(const NetmailHeaderBytes& header, const std::string& text) {
  std::string bytes(header.begin(), header.end());
  bytes += text;
  Message m;
  for (int attempt = 0; attempt < kNumberAttempts && !m.written; ++attempt) {
    m.number = reserve();
    m.work = durable_work_path(message_path(dir_, m.number));
    m.written = files_.write_new(m.work, bytes);
    // Only a work file that another writer made first is worth another try.
    if (!m.written && !plat::file_exists(m.work)) break;
  }
  messages_.push_back(m);
  return m.written;
}

int NetmailBatch::add_message(const NetmailContext* context, const LeagueNode* node, const char* text, int length) {
  NetmailHeaderBytes header;
  std::string body;
  int result = netmail_compose(context, node, text, length, &header, &body);
  if (result != NETMAIL_SUCCESS) {
    messages_.push_back(Message{});  // its place in what publish() tells
    return result;
  }
  return add(header, body) ? NETMAIL_SUCCESS : NETMAIL_GENERAL_FAILURE;
}

std::vector<bool> NetmailBatch::publish() {
  std::vector<bool> numbered(messages_.size(), false);
  if (!files_.flush()) {  // the work files are gone with it
    messages_.clear();
    known_ = NetmailNumbers{};
    return numbered;
  }
  unsigned long highest = 0;
  for (size_t i = 0; i < messages_.size(); ++i) {
    Message& m = messages_[i];
    if (!m.written) continue;
    // Another writer may have taken the number since it was reserved; a
    // rename would put this message in its place.
    std::string path = message_path(dir_, m.number);
    if (plat::file_exists(path)) {
      m.number = reserve();
      path = message_path(dir_, m.number);
      skipped_ = true;
    }
    if (!plat::rename_file(m.work, path)) {
      plat::remove_file(m.work);
      continue;
    }
    numbered[i] = true;
    m.work = path;  // where it is now
    if (m.number > highest) highest = m.number;
  }
  // The numbers are given by renames, which a power cut undoes until the
  // directory is forced: a batch whose directory cannot be forced is taken
  // out again, and none of it counts as numbered.
  if (highest != 0 && !plat::sync_directory(dir_.empty() ? "." : dir_)) {
    for (size_t i = 0; i < messages_.size(); ++i)
      if (numbered[i]) plat::remove_file(messages_[i].work);
    numbered.assign(numbered.size(), false);
    highest = 0;
  }
  // Counted on from the highest only when every number reserved was free
  // in turn: then no other writer is known to have written meanwhile.
  if (skipped_ || highest == 0 || known_.dir != dir_) {
    known_ = NetmailNumbers{};
  } else {
    known_.highest = highest;
    known_.stamp = plat::modified_stamp(dir_.empty() ? "." : dir_);
  }
  messages_.clear();
  return numbered;
}

bool netmail_write_message(NetmailNumbers& known, const char* directory, const NetmailHeaderBytes& header,
                           const std::string& text) {
  NetmailBatch batch(known, directory);
  if (!batch.add(header, text)) return false;
  return batch.publish().front();
}

std::set<std::string> netmail_waiting_subjects(const char* directory) {
  std::set<std::string> subjects;
  std::string dir = netmail_directory_of(directory);
  for (const std::string& name : plat::list_directory(dir, "*.msg", true)) {
    std::string subject;
    if (read_subject(dir + name, &subject) == Subject::Read) subjects.insert(subject);
  }
  return subjects;
}

void netmail_remove_unnumbered(const char* directory, const std::set<std::string>& subjects) {
  std::string dir = netmail_directory_of(directory);
  for (const std::string& name : plat::list_directory(dir, "*.msg.NEW", true)) {
    std::string subject;
    Subject s = read_subject(dir + name, &subject);
    // A work file cut short is nobody's any more: its writer died writing it.
    if ((s == Subject::Read && subjects.count(subject)) || s == Subject::CutShort) plat::remove_file(dir + name);
  }
}

int netmail_compose(const NetmailContext* context, const LeagueNode* node, const char* text, int length,
                    NetmailHeaderBytes* header, std::string* body) {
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

  *header = encode_netmail_header(h);
  *body = netmail_message_text(*context, dest, orig, text, length);
  return NETMAIL_SUCCESS;
}

int netmail_send(NetmailNumbers& known, const NetmailContext* context, const LeagueNode* node, const char* text,
                 int length) {
  NetmailHeaderBytes header;
  std::string body;
  int result = netmail_compose(context, node, text, length, &header, &body);
  if (result != NETMAIL_SUCCESS) return result;
  return netmail_write_message(known, context->netmail_dir, header, body) ? NETMAIL_SUCCESS : NETMAIL_GENERAL_FAILURE;
}

int netmail_send_all(NetmailNumbers& known, const NetmailContext* context, const char* text, int length,
                     int skip_number) {
  if (!context || !text) return NETMAIL_BAD_PARAMETER;
  for (const LeagueNode& node : context->nodes) {
    if (node.number == skip_number) continue;
    int result = netmail_send(known, context, &node, text, length);
    if (result != NETMAIL_SUCCESS) return result;
  }
  return NETMAIL_SUCCESS;
}

void show_netmail_result(const Report& report, int result) {
  switch (result) {
    case NETMAIL_SUCCESS:
      report.say("`bright cyan`Finished\r\n");
      break;
    case NETMAIL_NO_MORE:
      report.say("`bright cyan`No more messages to process\n\r");
      break;
    case NETMAIL_GENERAL_FAILURE:
      report.tell("`Bright red`IBBS ERROR: General Failure\n\r", "IBBS ERROR: General Failure");
      break;
    case NETMAIL_BAD_PARAMETER:
      report.tell("`Bright red`IBBS ERROR: Bad Parameter\n\r", "IBBS ERROR: Bad Parameter");
      break;
    case NETMAIL_NO_MEMORY:
      report.tell("`Bright red`IBBS ERROR: Not enough memory\n\r", "IBBS ERROR: Not enough memory");
      break;
    case NETMAIL_MISSING_DIRECTORY:
      report.tell("`Bright red`IBBS ERROR: Missing NetMail Directory\n\r", "IBBS ERROR: Missing NetMail Directory");
      break;
    case NETMAIL_FILE_OPEN_ERROR:
      report.tell("`Bright red`IBBS ERROR: File Open Error\n\r", "IBBS ERROR: File Open Error\n\r");
      break;
    default:
      break;
  }
}

static_assert(NETMAIL_HEADER_SIZE == 36 + 36 + 72 + 20 + 13 * 2, "stored message header is 190 bytes");
