// The sysop's configuration editor (the CONFIG mode).
#pragma once

void config_editor();
