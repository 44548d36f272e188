// The output buffer between the terminal layer and the link.  Every byte
// drawn for the caller goes into the screen model at once and waits here; it
// goes out when the door waits for a key, pauses (od_sleep), starts a child
// program or ends, and whenever the buffer fills.  A batch job at a console
// sends each line as it ends, so that a sysop watching it sees it as it
// goes; into a file or a pipe its lines wait like the rest.
//
// What goes out at a flush is the shorter of
//   - the bytes as they were drawn, and
//   - the changes-only rendering (screen_diff.h) from the screen the
//     caller's terminal shows to the screen the model now holds;
// the drawn bytes always go when they did something no repainting can do
// again (a scroll, a bell, a saved cursor, a sequence the model ignores),
// when they end in the middle of a sequence or with a wrap pending, and on
// plain and RIP terminals.  A window removed and another drawn in its place
// before the next flush thus costs only the cells that changed.  When the
// door cleared the screen since the last flush, the rendering clears it
// too and paints the new page whole.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

constexpr size_t OUTPUT_BUFFER_BYTES = 8192;

// Bytes for the caller: into the screen model, then into the buffer.
void output_send(const char* bytes, size_t length);
// Bytes for the caller's terminal that the screen model does not read (the
// console's scrolling region, a bell): they wait with the rest, in order,
// and the flush that sends them sends the bytes as drawn.
void output_send_unmodelled(const char* bytes, size_t length);
// Sends what waits.
void output_flush();
// A new link: its terminal shows nothing known yet, nothing waits.
void output_buffer_reset();

// What the kit has sent since the counts were last reset: the bytes as they
// were drawn, the bytes that went to the link, the writes to the link (one
// a flush that had anything to send), the flushes that sent the rendered
// changes, and renderings that failed their check (a fault; the drawn bytes
// went instead).  Deterministic for a given run: the tests check them.
struct OutputCounts {
  uint64_t drawn = 0;
  uint64_t sent = 0;
  uint64_t writes = 0;
  uint64_t rendered = 0;
  uint64_t render_faults = 0;
};
OutputCounts output_counts();
void output_counts_reset();

}  // namespace kit
