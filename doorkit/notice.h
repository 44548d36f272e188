// The terminal layer's side of the kit's notices (notice.cpp).
#pragma once

namespace kit {

// Takes a notice's window away, putting back what it covered.  Before other
// output a notice stands for a moment first, so that the caller can read it.
void notice_take_down_for_key();
void notice_take_down_for_output();
// A new link: no notice.
void notice_reset();

}  // namespace kit
