/*
 * Rebuilds the panel only when DataFile's notice count differs from the one last laid out. Layout
 * spreads the pending notices over the label lines, and OnDisable reports them as shown if they
 * were up long enough, then resets the counters so the next enable lays them out afresh.
 */
#include "game/ui/data_notice.h"

#include "engine/data_file.h"
#include "engine/ui_label.h"
#include "engine/ui_rect.h"

std::vector<std::string> DataNotice::Layout(const std::vector<std::string>& notices,
                                            size_t lineCount, size_t maxChars) {
  std::vector<std::string> out;
  for (size_t i = 0; i < notices.size() && lineCount > 0; ++i) {
    const std::string& n = notices[i];
    const size_t colon = n.find(": ");
    std::vector<std::string> mine{n};
    // The colon stays on the first line: "a: b" becomes "a:" and an indented "b".
    if (n.size() > maxChars && colon != std::string::npos)
      mine = {n.substr(0, colon + 1), "  " + n.substr(colon + 2)};
    const bool more = i + 1 < notices.size();
    // While more notices follow, one line is held back for the count. Four short notices on three
    // lines: two are placed, the third would need 2 + 1 + 1 lines, so the last line says "and 2
    // more".
    if (out.size() + mine.size() + (more ? 1 : 0) > lineCount) {
      // No room for this one and a count of the rest: the count says them all.
      out.push_back("and " + std::to_string(notices.size() - i) + " more: see the log");
      break;
    }
    out.insert(out.end(), mine.begin(), mine.end());
  }
  return out;
}

void DataNotice::OnStart() { Show(false); }

void DataNotice::Show(bool on) {
  if (panel) panel->SetActive(on);
}

void DataNotice::OnFrame() {
  if (showing_ > 0) shownFor_ += Time::UnscaledDelta();
  const size_t count = DataFile::NoticeCount();
  if (count == seen_) return;
  seen_ = count;
  const std::vector<std::string> pending = DataFile::PendingNotices();
  const std::vector<std::string> text = Layout(pending, lines.size(), maxLineChars);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i]) lines[i]->text = i < text.size() ? text[i] : "";
  if (UiRect* rect = panel && lineHeight > 0 ? panel->GetComponent<UiRect>() : nullptr)
    rect->sizeDelta.y = panelPadding + lineHeight * static_cast<float>(text.size());
  showing_ = count;
  shownFor_ = 0;  // read from now on
  Show(!pending.empty());
}

void DataNotice::OnDisable() {
  if (showing_ > 0 && shownFor_ >= readSeconds) DataFile::MarkNoticesShown(showing_);
  showing_ = 0;
  shownFor_ = 0;
  seen_ = 0;  // made again when the start menu comes back
}
