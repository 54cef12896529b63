-- The first schema: players signed in by device, sessions, submissions verified by replay, the
-- best score of each player per leaderboard, achievements, saved games.
-- Times are Unix milliseconds; booleans are 0 or 1.

CREATE TABLE players (
  id           INTEGER PRIMARY KEY,
  device_id    TEXT    NOT NULL UNIQUE,
  secret_hash  TEXT    NOT NULL,  -- SHA-256 of the device secret, hex
  display_name TEXT    NOT NULL,
  created_at   INTEGER NOT NULL
);

CREATE TABLE sessions (
  token_hash TEXT    PRIMARY KEY,  -- SHA-256 of the token, hex: a stolen table opens nothing
  player_id  INTEGER NOT NULL REFERENCES players(id),
  expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions(expires_at);

CREATE TABLE submissions (
  id             INTEGER PRIMARY KEY,
  player_id      INTEGER NOT NULL REFERENCES players(id),
  board          TEXT    NOT NULL,
  claimed_score  INTEGER NOT NULL,
  recording_hash TEXT    NOT NULL,
  recording      TEXT,             -- none when refused before it was stored
  status         TEXT    NOT NULL, -- pending | accepted | refused
  reason         TEXT    NOT NULL DEFAULT '',
  proved_score   INTEGER,
  created_at     INTEGER NOT NULL,
  finished_at    INTEGER,
  lease_owner    TEXT,             -- the server verifying it, until lease_until
  lease_until    INTEGER,
  UNIQUE (player_id, board, recording_hash)
);
CREATE INDEX submissions_by_status ON submissions(status, id);

CREATE TABLE scores (
  board         TEXT    NOT NULL,
  player_id     INTEGER NOT NULL REFERENCES players(id),
  score         INTEGER NOT NULL,
  achieved_at   INTEGER NOT NULL,
  submission_id INTEGER NOT NULL REFERENCES submissions(id),
  PRIMARY KEY (board, player_id)
);
CREATE INDEX scores_by_rank ON scores(board, score DESC, achieved_at, player_id);

CREATE TABLE achievements (
  player_id      INTEGER NOT NULL REFERENCES players(id),
  achievement_id TEXT    NOT NULL,
  current_steps  INTEGER NOT NULL DEFAULT 0,
  percent        REAL    NOT NULL DEFAULT 0,
  unlocked       INTEGER NOT NULL DEFAULT 0,
  revealed       INTEGER NOT NULL DEFAULT 0,
  reward_claimed INTEGER NOT NULL DEFAULT 0,
  updated_at     INTEGER NOT NULL,
  PRIMARY KEY (player_id, achievement_id)
);

-- Increments already applied, so a resent one counts once.
CREATE TABLE applied_ops (
  player_id  INTEGER NOT NULL REFERENCES players(id),
  op_id      TEXT    NOT NULL,
  applied_at INTEGER NOT NULL,
  PRIMARY KEY (player_id, op_id)
);

CREATE TABLE saves (
  player_id      INTEGER NOT NULL REFERENCES players(id),
  slot           TEXT    NOT NULL,
  version        INTEGER NOT NULL,
  data           TEXT    NOT NULL,
  description    TEXT    NOT NULL DEFAULT '',
  played_seconds REAL    NOT NULL DEFAULT 0,
  modified_at    INTEGER NOT NULL,
  PRIMARY KEY (player_id, slot)
);
