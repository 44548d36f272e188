// Preloaded (LD_PRELOAD) into a program that a test starts with a fixed
// seed: its random numbers come from ZR_FIXED_SEED, whatever the program
// seeds them with, so that a scripted call can be played again exactly.
// Nothing else of the program changes.
#include <dlfcn.h>

#include <cstdlib>

extern "C" void srand(unsigned seed) noexcept {
  using Srand = void (*)(unsigned);
  static Srand real = reinterpret_cast<Srand>(dlsym(RTLD_NEXT, "srand"));
  const char* fixed = std::getenv("ZR_FIXED_SEED");
  if (fixed && *fixed) seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
  if (real) real(seed);
}
