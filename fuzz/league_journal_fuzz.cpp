// Fuzz entry for the files through which league jobs finish what a run that
// died left: the package history (QEL_ZR_H.DAT), the reset record
// (QEL_ZR_T.DAT), a taken package's STATE and MAILPLAN, and a sending
// entry's SENDS (split at "\n--\n" lines).  A damaged file of these must be
// read without a crash, and finishing from it must not write past its
// mailbox or its entry.
#include <cstdint>
#include <cstdlib>

#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "fuzz_support.h"
#include "gamesdk/league_config.h"
#include "league/package_history.h"
#include "league/package_journal.h"
#include "league/package_send.h"
#include "league/reset_record.h"
#include "platform/platform.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz::work_dir();
  run_site().bbs_number = 2;
  run_site().netmail.nodes.clear();
  for (const char* sub : {"IN/TAKEN", "OUTBOUND/SENDING"}) plat::remove_tree(dir + sub);
  for (const std::string& name : plat::list_directory(dir, "*.MSG", true)) plat::remove_file(dir + name);
  fuzz::Pieces in = fuzz::split_input(data, size);
  fuzz::put_file("QEL_ZR_H.DAT", in.part[0]);
  fuzz::put_file("QEL_ZR_T.DAT", in.part[1]);
  plat::make_directory(dir + "IN");
  plat::make_directory(dir + "IN/TAKEN");
  plat::make_directory(dir + "IN/TAKEN/000000000001-000");
  fuzz::put_file("IN/TAKEN/000000000001-000/STATE", in.part[2]);
  fuzz::put_file("IN/TAKEN/000000000001-000/MAILPLAN", in.part[3]);
  fuzz::put_file("IN/TAKEN/000000000001-000/MAIL.DAT", in.part[0]);
  plat::make_directory(dir + "OUTBOUND");
  plat::make_directory(dir + "OUTBOUND/SENDING");
  plat::make_directory(dir + "OUTBOUND/SENDING/000000000001-000");
  fuzz::put_file("OUTBOUND/SENDING/000000000001-000/SENDS", in.part[3]);
  fuzz::put_file("OUTBOUND/SENDING/000000000001-000/PACKAGE.ZIP", "");
  PackageHistory history;
  history.load(run_job(), {PackageMark{2, 100, 7, true}});
  history.seen(PackageMark{2, 100, 7, true});
  history.latest_players_from(2);
  read_reset_record();
  try {
    // Only a crash counts here: a package left for the next run is no fault.
    for (TakenPackage& t : taken_packages(run_job())) (void)finish_taken_package(run_job(), &t);
    resume_pending_sends(run_job());
  } catch (const OdExitCalled&) {
  }
  fuzz::discard_output();
  return 0;
}
