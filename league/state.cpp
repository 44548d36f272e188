#include "league/state.h"

#include "league/league_exchange.h"
#include "league/route_record.h"

void league_state_reset() {
  route_record = RouteRecord{};
  last_send_result = 0;
}
