/*
 * Writes and reads the one-line settings file of a class and builds the form that changes it.
 * ReadingCheckOn accepts what SettingsBytes writes and looser forms too.
 */
#include "server/dashboard/ClassSettings.h"

#include <cctype>

#include "results/ProgressHtml.h"

namespace rs {

std::string SettingsBytes(bool readingCheck) {
  return std::string("READING CHECK,") + (readingCheck ? "ON" : "OFF") + "\r\n";
}

bool ReadingCheckOn(const std::optional<std::string>& settings) {
  // A class without settings, or without a line that matches, has the check off. If several lines
  // match, the last one wins.
  if (!settings) return false;
  // Lines of two items; blanks around items do not count, nor case.
  bool on = false;
  std::string line;
  auto take = [&] {
    std::string tidy;
    // Blanks go everywhere, also within words, so "Reading Check , on" becomes "READINGCHECK,ON".
    // The cast to unsigned char is needed because std::toupper is undefined for negative values.
    for (char c : line)
      if (c != ' ' && c != '\t' && c != '\r' && c != '\x1a')
        tidy += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (tidy == "READINGCHECK,ON") on = true;
    if (tidy == "READINGCHECK,OFF") on = false;
    line.clear();
  };
  for (char c : *settings) {
    if (c == '\n') {
      take();
    } else {
      line += c;
    }
  }
  // Handles a last line that has no line end.
  take();
  return on;
}

std::string SettingsPageBody(bool readingCheck, const std::string& tokenField, const std::string& base, bool saved) {
  std::string html;
  if (saved)
    html += std::string("<p class=\"note\">Saved: the reading check is ") + (readingCheck ? "on" : "off") +
            " for this class. It counts from each child's next game.</p>\n";
  // tokenField goes in as ready HTML. A cleared checkbox sends no field at all.
  html += "<form method=\"post\" action=\"" + HtmlEscape(base) + "/settings\">" + tokenField +
          "<p><label><input type=\"checkbox\" name=\"reading_check\" value=\"on\"" +
          (readingCheck ? " checked" : "") +
          "> Reading check</label></p>\n"
          "<p>With the reading check, the three wrong sentences of a question all differ from the right one in the "
          "same part (all in who, all in what is done, or all in where), so a child must read that part with "
          "care.</p>\n"
          "<p>A change counts from the next game: the devices read the setting each time a child signs in.</p>\n"
          "<p><button type=\"submit\">Save</button></p></form>\n";
  return html;
}

}  // namespace rs
