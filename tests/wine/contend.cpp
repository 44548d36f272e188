// Two Windows processes contending for PLAYER.DAT through the sharing modes
// (run by scripts/test-windows.sh under one wineserver):
//   contend hold DIR MS    saves a record into DIR/PLAYER.DAT while holding
//                          the file deny-read-write for MS milliseconds
//                          (DIR/HELD appears once it is held)
//   contend probe DIR      waits for HELD, then checks that the other
//                          process's hold is seen as a collision: opens are
//                          denied, the retries give up with the notice, and
//                          an open whose retries outlast the hold succeeds
//                          and sees the holder's record.
// Exit code 0 when everything held.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "doorkit/door_kit.h"
#include "doorkit/testing/memory_link.h"
#include "core/game.h"
#include "platform/platform.h"
#include "records/player_file.h"
#include "records/player_record.h"
#include "core/shared_file.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++failures;
}

int attempts = 0;
void count_attempt(int attempt) { attempts = attempt; }
void slow_attempt(int attempt) {
  attempts = attempt;
  plat::sleep_ms(40);
}

int hold(const std::string& dir, int ms) {
  std::FILE* f = open_shared_stream(dir + "PLAYER.DAT", 0, SHARE_EXCLUSIVE_UPDATE);
  if (!f) return 2;
  PlayerRecord r;
  std::strcpy(r.handle, "Holder");
  std::strcpy(r.real_name, "Held By Windows");
  r.wealth = 4242;
  uint8_t bytes[PLAYER_RECORD_SIZE];
  encode_player_record(r, bytes);
  std::fwrite(bytes, 1, sizeof bytes, f);
  std::fflush(f);
  if (std::FILE* marker = std::fopen((dir + "HELD").c_str(), "wb")) std::fclose(marker);
  plat::sleep_ms(ms);
  std::fclose(f);
  return 0;
}

int probe(const std::string& dir) {
  for (int waited = 0; !plat::file_exists(dir + "HELD"); waited += 10) {
    if (waited > 30000) return 3;
    plat::sleep_ms(10);
  }
  const std::string path = dir + "PLAYER.DAT";
  plat::OpenError error = plat::OpenError::None;
  int fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyWrite, &error);
  check(fd < 0 && error == plat::OpenError::Denied, "a deny-write read open is denied while held");
  if (fd >= 0) plat::close_file(fd);
  fd = plat::open_file(path, plat::OPEN_READ, plat::Share::DenyNone, &error);
  check(fd < 0 && error == plat::OpenError::Denied, "even a deny-none open is denied while held");
  if (fd >= 0) plat::close_file(fd);

  od_test_begin(false);
  set_open_attempt_hook(count_attempt);
  set_collision_wait_ms(0);  // the retries alone, all within the hold
  std::FILE* f = open_shared_stream(path, 0, SHARE_READ);
  set_collision_wait_ms(50);
  check(f == nullptr, "retries without waiting give up while the file is held");
  if (f) std::fclose(f);
  check(attempts == 51, "the open was tried 51 times");
  check(od_test_take_output().find("ACCESS DENIED") != std::string::npos, "the caller is told access was denied");

  // Retries that take longer than the hold get the file once it is free.
  attempts = 0;
  set_open_attempt_hook(slow_attempt);
  f = open_shared_stream(path, 0, SHARE_READ);
  check(f != nullptr, "an open retried past the hold succeeds");
  check(attempts > 1, "it needed more than one attempt");
  set_open_attempt_hook(nullptr);
  if (f) {
    uint8_t bytes[PLAYER_RECORD_SIZE];
    bool read = std::fread(bytes, 1, sizeof bytes, f) == sizeof bytes;
    std::fclose(f);
    PlayerRecord r;
    if (read) decode_player_record(bytes, &r);
    check(read && std::strcmp(r.handle, "Holder") == 0 && r.wealth == 4242, "the holder's record is there");
  }
  od_test_end();
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string dir = argv[2];
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  game_dir = dir;
  build_rules = BuildRules::Windows;
  if (std::strcmp(argv[1], "hold") == 0) return hold(dir, argc > 3 ? std::atoi(argv[3]) : 800);
  if (std::strcmp(argv[1], "probe") == 0) return probe(dir);
  return 2;
}
