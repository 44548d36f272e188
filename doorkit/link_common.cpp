// The caller's link as the kit sees it on every platform.  Everything that
// ends a call (end of input, a reset or broken connection, a hang-up or
// termination signal, the time limit, inactivity, a caller who takes no
// output for the output timeout) ends the program through od_exit, from the
// main flow, so that the game's exit routine always runs.  While that
// routine runs, a lost caller only silences the output and a signal only
// stops the keys: the routine goes on with its files.
//
// No wait blocks the program: a write the link does not take waits in the
// same way as a key does, looking at the signals and the timers, so a caller
// who stops reading cannot hold the node.
#include "doorkit/link_common.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "doorkit/kit_internal.h"

namespace kit {

namespace {

const LinkOverride* g_override = nullptr;

// An exit routine that waits for a key gets no more once the call is over.
void end_if_call_over(const LinkCall& call) {
  if (call.lost || call.signal_while_exiting) od_exit(0);
}

void absorb(LinkCall& call, const unsigned char* bytes, size_t length) {
  std::string data, reply;
  call.filter.feed(bytes, length, data, reply);
  if (!reply.empty() && call.socket && !call.lost && !link_write(reply)) {
    if (exit_in_progress()) call.lost = true;
    else link_hang_up("Carrier lost (telnet answer could not be sent)");
  }
  if (data.empty()) return;
  std::string decoded;
  if (link_receives_utf8()) {
    for (char c : data) call.decoder.feed(static_cast<unsigned char>(c), decoded);
  } else {
    decoded.swap(data);
  }
  for (char c : decoded) call.pending.push_back(static_cast<unsigned char>(c));
}

// End of the caller's input.  A local console fed from a file or /dev/null
// (a batch job under cron) simply has no more keys; any other link has lost
// its caller.  Returns -1 to a caller that does not wait.
int input_ended(LinkCall& call, int timeout_ms) {
  if (call.kind == OdLink::Local && !link_input_is_terminal()) {
    call.input_ended = true;
    if (timeout_ms < 0) {
      od_log_write("No more keys on the console input");
      od_exit(0);
    }
    return -1;
  }
  link_hang_up("Carrier lost");
}

// How long the next wait may take: until the caller's timeout or the next
// timer, whichever comes first; -1 for neither.
int64_t next_wait_ms(const LinkCall& call, int timeout_ms, int64_t start, int64_t now) {
  int64_t wait = -1;
  if (timeout_ms >= 0) wait = std::max<int64_t>(0, start + timeout_ms - now);
  int64_t timer = next_call_timer_ms(call, now);
  if (timer >= 0 && (wait < 0 || timer < wait)) wait = timer;
  return wait;
}

// Forgets the last call before a new link of kind od_control.link opens.
void reset_call(LinkCall& call) {
  call.kind = od_control.link;
  call.lost = false;
  call.input_ended = false;
  call.pending.clear();
  call.decoder.reset();
  call.socket = false;
  call.filter = TelnetFilter(call.kind == OdLink::Socket);
}

// Acts on a signal that came: it ends the program, or, while the exit
// routine runs, only marks the call.
void handle_pending_signal() {
  bool hang_up = false;
  const char* why = link_take_signal(&hang_up);
  if (why == nullptr) return;
  if (exit_in_progress()) {
    LinkCall& call = link_call();
    if (hang_up) call.lost = true;
    call.signal_while_exiting = true;
    return;
  }
  if (hang_up) link_hang_up(why);
  od_log_write(why);
  od_exit(0);
}

// The call ends while its output cannot go: the caller cannot read any
// more of it, so nothing more is sent (the exit routine's texts included).
// While the exit routine runs this only gives the output up.
bool give_up_output(LinkCall& call, const char* why) {
  call.lost = true;
  od_log_write(why);
  if (!exit_in_progress()) od_exit(0);
  return false;
}

// Waits until the link takes output again, `since` being the moment it took
// the last byte; false when the output is given up.
bool wait_for_output_room(LinkCall& call, const OutputPort& port, int64_t since) {
  const int64_t limit = int64_t{std::max(1, od_control.output_timeout_seconds)} * 1000;
  for (;;) {
    int64_t now = call_clock_ms();
    int64_t wait = since + limit - now;
    if (wait <= 0) {
      char why[96];
      std::snprintf(why, sizeof why, "Carrier lost (no output taken for %d seconds)", static_cast<int>(limit / 1000));
      return give_up_output(call, why);
    }
    int64_t over = exit_in_progress() ? -1 : call_over_in_ms(call, now);
    if (over >= 0 && over < wait) wait = over;
    LinkWait ready = port.wait_output(wait);
    if (ready == LinkWait::Ended || ready == LinkWait::Closed) return false;
    bool hang_up = false;
    if (const char* why = link_take_signal(&hang_up)) {
      if (exit_in_progress()) call.signal_while_exiting = true;
      return give_up_output(call, why);
    }
    if (!exit_in_progress())
      if (const char* why = call_over(call, call_clock_ms())) return give_up_output(call, why);
    if (ready == LinkWait::Ready) return true;
  }
}

// What the door says first on a fresh telnet socket.
void greet(LinkCall& call) {
  if (!link_write(call.filter.greeting())) link_hang_up("Carrier lost at start");
}

}  // namespace

void link_override_install(const LinkOverride* link) { g_override = link; }

const LinkOverride* link_override() { return g_override; }

void link_open() {
  link_close();
  LinkCall& call = link_call();
  reset_call(call);
  // The tests' memory link has nothing to open.
  if (call.kind != OdLink::Memory) {
    link_attach();
    call.open = true;
    if (call.socket) greet(call);
  }
  call.last_activity_ms = call_clock_ms();
}

void link_close() {
  link_detach();
  LinkCall& call = link_call();
  call.open = false;
  call.socket = false;
  call.timers = false;
}

void link_clear_local_screen() {
  const LinkCall& call = link_call();
  if (call.kind != OdLink::Local || call.lost || !link_output_is_terminal()) return;
  (void)link_write("\x1b[0m\x1b[2J\x1b[H");
}

void link_hang_up(const char* why) {
  link_call().lost = true;
  od_log_write(why);
  od_exit(0);
}

bool link_write(const std::string& bytes) {
  return write_through(link_call(), bytes, OutputPort{link_write_some, link_wait_output});
}

bool write_through(LinkCall& call, const std::string& bytes, const OutputPort& port) {
  size_t done = 0;
  int64_t since = call_clock_ms();
  while (done < bytes.size()) {
    long n = port.write_some(bytes.data() + done, bytes.size() - done);
    if (n < 0) return false;
    if (n > 0) {
      done += static_cast<size_t>(n);
      since = call_clock_ms();
      continue;
    }
    if (!wait_for_output_room(call, port, since)) return false;
  }
  return true;
}

void link_start_timers(int seconds_left) { start_call_timers(link_call(), seconds_left); }

void link_stop_timers() { link_call().timers = false; }

bool link_lost() { return link_call().lost; }

void link_send(const char* bytes, size_t length) {
  LinkCall& call = link_call();
  if (g_override) {
    // The call's clocks are kept as on a real link, for the tests of its timers.
    if (length > 0) note_output(call);
    g_override->send(bytes, length);
    return;
  }
  handle_pending_signal();
  if (call.lost || length == 0) return;
  std::string out = link_sends_utf8() ? cp437_to_utf8(std::string_view(bytes, length)) : std::string(bytes, length);
  if (call.socket) out = telnet_escape(out.data(), out.size());
  note_output(call);
  if (link_write(out)) return;
  if (!call.open) return;
  if (exit_in_progress()) {
    call.lost = true;
    return;
  }
  link_hang_up("Carrier lost (output)");
}

constexpr int kMostReadsDropped = 128;  // of the keys typed before the first screen

int link_receive(int timeout_ms) {
  if (g_override) return g_override->receive(timeout_ms);
  handle_pending_signal();
  LinkCall& call = link_call();
  end_if_call_over(call);
  if (!call.pending.empty()) return take_pending(call);
  if (call.input_ended) return input_ended(call, timeout_ms);
  const int64_t start = call_clock_ms();
  for (;;) {
    int64_t now = call_clock_ms();
    check_call_timers(call, now);
    LinkWait wait = link_wait(next_wait_ms(call, timeout_ms, start, now));
    handle_pending_signal();
    end_if_call_over(call);
    if (wait == LinkWait::Closed) link_hang_up("Carrier lost (link closed)");
    if (wait == LinkWait::Ended) return input_ended(call, timeout_ms);
    if (wait == LinkWait::Ready) {
      unsigned char buffer[512];
      long n = link_read(buffer, sizeof buffer);
      if (n > 0) {
        absorb(call, buffer, static_cast<size_t>(n));
        if (!call.pending.empty()) return take_pending(call);
        continue;
      }
      if (n < 0) return input_ended(call, timeout_ms);
    }
    if (timeout_ms >= 0 && call_clock_ms() - start >= timeout_ms) return -1;
  }
}

void link_drop_typed_ahead() {
  if (g_override) return;
  LinkCall& call = link_call();
  call.pending.clear();
  // The end of the input, a closed link or a failed read stay for the next
  // read, which ends the call as it would have.
  for (int reads = 0; reads < kMostReadsDropped; ++reads) {
    if (link_wait(0) != LinkWait::Ready) return;
    unsigned char buffer[512];
    long n = link_read(buffer, sizeof buffer);
    if (n <= 0) return;
    absorb(call, buffer, static_cast<size_t>(n));  // telnet's answers are still taken
    call.pending.clear();
  }
}

}  // namespace kit
