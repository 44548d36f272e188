// Texts that come from files (handles, real names, BBS names, anything
// another BBS may have written) are shown through printable_text, so that no
// control character from them reaches a caller's terminal raw.
#pragma once

#include <cstddef>
#include <string>

// At most `width` bytes of `text` (up to its NUL), with every byte below 32
// and the byte 127 replaced by a blank.  CP437 graphics (128-255) are kept.
std::string printable_text(const char* text, size_t width = 4096);

// A blank between words: a space or a tab.
bool is_blank(char c);

// `text` (or one key) upper-cased byte by byte, as std::toupper does it.
std::string upper(std::string text);
char upper(char c);

// Copies `text` into a fixed field of `size` bytes, cut to size - 1 and always
// NUL-terminated.
void copy_field(char* field, size_t size, const char* text);
