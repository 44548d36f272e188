// Placeholder until this job is built.
#include "frame/config_editor.h"
void config_editor() {}
