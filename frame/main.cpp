// The program entry of both deliverables.
#include "frame/startup.h"

int main(int argc, char** argv) {
  return zarlo_main(ZR_WINDOWS_RULES ? BuildRules::Windows : BuildRules::Dos, argc, argv);
}
