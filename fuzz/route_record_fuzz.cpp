// Fuzz entry for routing stamps: the input's first piece is a received
// QEL_ZR_R.DAT, the second the ROUTEINF.DAT already on disk (split at a
// "\n--\n" line).  The stamp is taken in as the inbound job takes it, and the
// routing bulletins are written from ROUTEINF.DAT.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "fuzz_support.h"
#include "gamesdk/league_config.h"
#include "league/league_exchange.h"
#include "league/league_job.h"
#include "league/league_jobs.h"
#include "league/route_record.h"
#include "gamesdk/site.h"
#include "league/league_job.h"
#include "frame/run_state.h"

namespace {

void small_league() {
  run_site().bbs_number = 1;
  run_site().netmail.nodes.clear();
  for (int n = 1; n <= 3; ++n) {
    LeagueNode node;
    std::snprintf(node.address, sizeof node.address, "1:2/%d", n);
    std::snprintf(node.name, sizeof node.name, "BBS %d", n);
    node.number = static_cast<int16_t>(n == 3 ? ROUTE_HIGHEST_BBS : n);
    node.linked = 1;
    run_site().netmail.nodes.push_back(node);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)fuzz::work_dir();
  small_league();
  if (size >= ROUTE_RECORD_SIZE) {
    RouteRecord r;
    decode_route_record(data, &r);
    if (route_time_text(r.route_seconds).size() > 16) std::abort();
    uint8_t again[ROUTE_RECORD_SIZE];
    encode_route_record(r, again);
  }
  fuzz::Pieces in = fuzz::split_input(data, size);
  fuzz::put_file("IN/QEL_ZR_R.DAT", in.part[0]);
  fuzz::put_file("ROUTEINF.DAT", in.part[1]);
  try {
    receive_route_record(run_job());
    make_routing_bulletins(run_job());
    RouteRecord slot;
    for (int n : {0, 1, 2, ROUTE_HIGHEST_BBS, ROUTEINF_SLOTS}) (void)read_routeinf_slot(n, &slot);
  } catch (const OdExitCalled&) {
  }
  fuzz::discard_output();
  return 0;
}
