// Texts that come from files (handles, real names, BBS names, anything
// another BBS may have written) are shown through printable_text, so that no
// control character from them reaches a caller's terminal raw.
#pragma once

#include <cstddef>
#include <string>

#include "doorkit/text_chars.h"

// At most `width` bytes of `text` (up to its NUL), with every byte below 32
// and the byte 127 replaced by a blank.  CP437 graphics (128-255) are kept.
std::string printable_text(const char* text, size_t width = 4096);

// A blank between words: a space or a tab, as the kit reads its files.
using kit::is_blank;

// `text` (or one key) upper-cased byte by byte, as std::toupper does it.
std::string upper(std::string text);
char upper(char c);

// Whether `a` and `b` are the same bytes when both are upper-cased as above.
bool equal_nocase(const std::string& a, const std::string& b);

// `format` and its arguments as printf formats them, at any length.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Copies `text` into a fixed field of `size` bytes, cut to size - 1 and always
// NUL-terminated.
void copy_field(char* field, size_t size, const char* text);
