// The simulated leagues of the benchmark driver.
#pragma once

#include <string>
#include <vector>

namespace bench {

// `args` are the words after "league" on the command line.
void bench_league(const std::vector<std::string>& args, bool quick);

}  // namespace bench
