/*
 * Ranks two packages by stamp presence, then time, then name.
 */
#include "league/package_order.h"

bool made_earlier(const PackageAge& a, const std::string& a_name, const PackageAge& b, const std::string& b_name) {
  if (a.has_stamp != b.has_stamp) return a.has_stamp;
  // Without stamps, created is never compared.
  if (a.has_stamp && a.created != b.created) return a.created < b.created;
  return a_name < b_name;
}
