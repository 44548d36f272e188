// The order in which waiting packages are taken: oldest first by the time
// their makers stamped them, so that a package made earlier never lands
// after a later one of the same run.  Packages without a stamp (which carry
// neither players nor messages) come last, in name order, as do packages of
// the same moment.
#pragma once

#include <string>

#include "league/reset_record.h"

bool made_earlier(const PackageAge& a, const std::string& a_name, const PackageAge& b, const std::string& b_name);
