// The engine's log: four levels to stderr (and optionally a file), plus captures that let
// tests assert the exact lines written. Every call is thread-safe. Debug is the play-by-play of
// the game (waves, panels, service answers): kept off stderr unless asked for (--verbose).
#pragma once

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class LogLevel { Debug, Info, Warning, Error };

class Log {
 public:
  // A plain text is written as it stands; braces in it are not interpreted.
  static void Debug(std::string_view text);
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);

  // fmt-style formatting, checked at compile time: Log::Info("wave {:02d}", n). The line is
  // formatted into a buffer on the stack, so a line logged during play takes nothing from the
  // heap unless it is very long.
  template <class... A>
  static void Debug(fmt::format_string<A...> f, A&&... a) {
    WriteFormatted(LogLevel::Debug, f, fmt::make_format_args(a...));
  }
  template <class... A>
  static void Info(fmt::format_string<A...> f, A&&... a) {
    WriteFormatted(LogLevel::Info, f, fmt::make_format_args(a...));
  }
  template <class... A>
  static void Warning(fmt::format_string<A...> f, A&&... a) {
    WriteFormatted(LogLevel::Warning, f, fmt::make_format_args(a...));
  }
  template <class... A>
  static void Error(fmt::format_string<A...> f, A&&... a) {
    WriteFormatted(LogLevel::Error, f, fmt::make_format_args(a...));
  }

  // Lines below `level` (Info at start) are not written to stderr. The file sink and captures
  // still get every line.
  static void SetMinimumLevel(LogLevel level);
  // The least level of the lines the current world logs (all, unless set): a game shown beside
  // the player's says only its errors, not its play-by-play a second time. It holds on threads
  // that entered the world (WorldScope); what worker threads log is always written.
  static void SetWorldMinimumLevel(LogLevel level);
  // Also appends every line to `path` (created if missing); "" closes the file. A file that
  // cannot be opened is reported on stderr and otherwise ignored.
  static void SetFile(const std::string& path);

  static void Write(LogLevel level, std::string_view text);

 private:
  static void WriteFormatted(LogLevel level, fmt::string_view format, fmt::format_args args);
};

// While alive, records every line logged by any thread (all levels), in order. Captures
// may nest; each sees the lines logged during its own lifetime. Read the lines once the
// threads that log have stopped, or Lines() may see a vector that is being appended to.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Line>& Lines() const;
  // Whether a line with exactly this text was logged, at any level or at `level`.
  bool Contains(std::string_view exactText) const;
  bool Contains(LogLevel level, std::string_view exactText) const;
  bool ContainsSubstring(std::string_view part) const;
  // Lines with exactly this text, at any level.
  int Count(std::string_view exactText) const;
  // Lines at `level`.
  int CountAt(LogLevel level) const;
  void Clear();

 private:
  friend class Log;
  std::vector<Line> lines_;
};
