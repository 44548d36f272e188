// The pop-up menu (being written).
#include "frame/doorkit/opendoor.h"

int od_popup_menu(const char*, const char*, int, int, int) { return 0; }
