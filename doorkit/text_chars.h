// The character classes that the kit's readers (the drop file, colour codes)
// and the game's readers above it share, so that a blank means the same in
// every file a sysop edits.
#pragma once

namespace kit {

// A blank between words: a space or a tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace kit
