// The report a run hands its jobs: its lines go to the kit's console and to
// the node's log.
#pragma once

#include "core/report.h"

Report kit_report();
