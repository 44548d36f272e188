// The terminal layer's input side, shared by its own files.
#pragma once

namespace kit {

// How long the rest of an escape sequence may take before a lone Escape is
// taken as the Escape key.
constexpr int ESCAPE_WAIT_MS = 150;

// Forgets pending keys and any half-read sequence (a new link).
void input_reset();

}  // namespace kit
