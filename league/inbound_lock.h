// The one lock of the league's package jobs.  Taking packages in (whichever
// job runs it: INBOUND, a caller's day-check maintenance, MAINTAIN, RESET)
// and sending packages out both hold it, so that no two jobs take the same
// package, deliver its messages twice or send one copy twice.  The lock is
// an exclusive lock on QEL_ZR_I.LCK; within one program it is counted, so a
// job that already holds it (the inbound job forwarding a package) takes it
// again at once.
#pragma once

struct LeagueJob;

class LeagueLock {
 public:
  LeagueLock() = default;
  ~LeagueLock();
  LeagueLock(const LeagueLock&) = delete;
  LeagueLock& operator=(const LeagueLock&) = delete;
  // Waits for the lock up to LEAGUE_LOCK_WAIT_MS; false (with a message and
  // a log line naming `what`, and the job counted as failed) when another
  // node kept it all that time.
  bool acquire(LeagueJob& job, const char* what);
  bool held() const { return held_; }

 private:
  bool held_ = false;
};

// The wait for a league job still at work on another node: long enough for
// a hub's inbound run, short enough that a caller's start is not held long.
constexpr int LEAGUE_LOCK_WAIT_MS = 120000;
