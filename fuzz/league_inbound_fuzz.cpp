// Fuzz entry for the contents of a received league package once unpacked:
// the input holds IN/QEL_ZR_P.DAT, IN/QEL_ZR_M.2 and the local PLAYER.DAT
// (split at "\n--\n" lines).  The players are merged as those of a package
// made by BBS 3 and the messages delivered as the inbound job does it; the
// player file must stay a whole number of records and every mailbox must
// read back record by record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "fuzz_support.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "messages/mailbox.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzz::work_dir();
  run_site().bbs_number = 2;
  run_site().netmail.nodes.clear();
  for (const std::string& name : plat::list_directory(dir, "*.MSG", true)) plat::remove_file(dir + name);
  fuzz::Pieces in = fuzz::split_input(data, size);
  if (in.part[2].size() % PLAYER_RECORD_SIZE != 0) in.part[2].resize(in.part[2].size() / PLAYER_RECORD_SIZE * PLAYER_RECORD_SIZE);
  fuzz::put_file("IN/QEL_ZR_P.DAT", in.part[0]);
  fuzz::put_file("IN/QEL_ZR_M.2", in.part[1]);
  fuzz::put_file("PLAYER.DAT", in.part[2]);
  fuzz::put_file("CURRENT.DAY", std::string("\x05\x00", 2));
  try {
    merge_inbound(run_job(), 3);
  } catch (const OdExitCalled&) {
  }
  fuzz::discard_output();
  if (plat::file_size(dir + "PLAYER.DAT") % static_cast<int64_t>(PLAYER_RECORD_SIZE) != 0) std::abort();
  for (const std::string& name : plat::list_directory(dir, "*.MSG", true)) {
    plat::OpenError error;
    int fd = plat::open_file(dir + name, plat::OPEN_READ, plat::Share::DenyNone, &error);
    if (fd < 0) continue;
    MailboxRecord record;
    RecordRead r;
    while ((r = read_mailbox_record(fd, &record)) == RecordRead::Ok) {
    }
    plat::close_file(fd);
    if (r != RecordRead::End) std::abort();  // delivery appends whole records only
  }
  return 0;
}
