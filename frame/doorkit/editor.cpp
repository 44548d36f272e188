// The full-screen editor (being written).
#include "frame/doorkit/opendoor.h"

std::string od_multiline_edit(const std::string& initial, int, int, int, int, size_t,
                              OdEditMenuCallback) {
  return initial;
}
