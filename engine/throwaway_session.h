// ThrowawaySession: a stretch of play that keeps nothing of what happens in it (the start
// menu's demo). While it is on, the preference store is a copy in memory that no flush writes
// to disk; when it ends (End, the next scene load, an engine reset) the store holds again
// exactly what it held at Begin, and a program that exits during it leaves the file as it was
// at Begin. Code that keeps the player's records anywhere else (the game service, the best-run
// recording) asks Active() and keeps nothing either. Main thread only.
#pragma once

class ThrowawaySession {
 public:
  // Writes what the store has not written yet, then turns it into the throwaway copy. Does
  // nothing while a session is on.
  static void Begin();
  // Puts the store back as it was at Begin (reopening its file, if it had one).
  static void End();
  static bool Active();
};
