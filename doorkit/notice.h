// The terminal layer's side of the kit's notices (notice.cpp).
#pragma once

namespace kit {

// Takes a notice's window away, putting back what it covered.  Before other
// output a notice stands for a moment first, so that the caller can read it.
void notice_take_down_for_key();
void notice_take_down_for_output();
// While the program only looks for a key without waiting (a screen file
// drawn line by line looks after every line), a notice that comes due is
// held, and shown at the next wait for a key: not over half a screen, and
// not taken away again by the rest of it.
void notice_hold(bool hold);
void notice_show_held();
// A new link: no notice.
void notice_reset();

}  // namespace kit
