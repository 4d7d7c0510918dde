/*
 * Turns a class's stored log lines into the two downloads and writes the list of links to them.
 * The CSV parses each stored line and writes the game anew, so only lines that parse reach it,
 * every field going through the formula guard. The report instead rebuilds the log as text and
 * leaves the reading of it to ProgressHtmlOfLog.
 */
#include "server/dashboard/Downloads.h"

#include <optional>

#include "results/ProgressHtml.h"
#include "results/ProgressLog.h"
#include "results/ProgressReport.h"

namespace rs {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// Takes off LF, CRLF or several of them, so that the "\r\n" added by the callers is a row's only
// line end.
std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

// The cell =1+1 becomes "'=1+1" with its quotes, and a quote inside is doubled as CSV asks. An
// empty field must leave first, because front() needs a character.
std::string NeutralisedCsvField(std::string_view text) {
  if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
    return CsvField(text);
  std::string out = "\"'";
  for (char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

std::string ClassProgressCsv(const std::vector<std::string>& lines) {
  std::string csv = std::string(kByteOrderMark) + kProgressLogHeader + "\r\n";
  for (const std::string& stored : lines) {
    std::string reason;
    const std::optional<GameRecord> game = ParseProgressLine(WithoutLineEnd(stored), reason);
    if (!game) continue;
    // The game's own line, field by field.
    const std::optional<std::vector<std::string>> fields = SplitCsvLine(WithoutLineEnd(ProgressLogLine(*game)));
    if (!fields) continue;
    for (std::size_t i = 0; i < fields->size(); ++i) csv += (i ? "," : "") + NeutralisedCsvField((*fields)[i]);
    csv += "\r\n";
  }
  return csv;
}

std::string ClassReportHtml(const std::vector<std::string>& lines, const std::string& className,
                            const std::string& today) {
  std::string log = std::string(kByteOrderMark) + kProgressLogHeader + "\r\n";
  // No parsing and no ' here: the log goes into a web page, not a spreadsheet.
  for (const std::string& line : lines) log += std::string(WithoutLineEnd(line)) + "\r\n";
  return ProgressHtmlOfLog(log, std::string(kProgressLogName) + " of class " + className, today);
}

std::string DownloadsHtml(const std::string& classHref, const std::string& code) {
  std::string h = "<h2>Downloads</h2>\n<ul class=\"downloads\">\n";
  h += "<li><a href=\"" + HtmlEscape(classHref + "/PROGRESS.CSV") + "\" download=\"PROGRESS-" + HtmlEscape(code) +
       ".csv\">The game log, PROGRESS.CSV</a>: every game of the class, one line each, for a spreadsheet or for "
       "<code>readsprint --progress</code>.</li>\n";
  h += "<li><a href=\"" + HtmlEscape(classHref + "/report.html") +
       "\">The progress report</a>: every child&#39;s chart and games on one page to keep or print.</li>\n";
  return h + "</ul>\n";
}

}  // namespace rs
