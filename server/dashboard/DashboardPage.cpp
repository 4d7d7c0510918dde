/*
 * Builds the dashboard's HTML pages and sends them with a fixed set of headers. DashboardPage and
 * ClassPage join the same pieces in order: Head opens the document, TopBar and, for a class, its
 * name and navigation follow, and Main closes it. Titles and names are escaped here, while bodies
 * and extra CSS are inserted as given, so whoever builds those must escape them. SendGuarded wraps
 * a route's work and answers with an error page when the store fails.
 */
#include "server/dashboard/DashboardPage.h"

#include <httplib.h>

#include <cstdio>

#include "results/ProgressHtml.h"

namespace rs {

namespace {

// Calm and plain, dark text on white, one accent colour; the bars wrap on
// a phone's 360 pixels, wide tables scroll inside `.scroll`; printed: the
// page's content only, small margins.
const char kStyle[] = R"css(
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%}
body{margin:0;font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,Arial,sans-serif;color:#111;background:#fff}
a{color:#0a4a94}
header.top{display:flex;flex-wrap:wrap;align-items:center;gap:.4em 1em;padding:.5em 1em;background:#12355b;color:#fff}
header.top a{color:#fff}
header.top .brand{font-weight:bold;text-decoration:none}
header.top .who{margin-left:auto;overflow-wrap:anywhere}
header.top button{background:#fff;color:#12355b;border-color:#fff}
.classname{padding:.6em 1em .2em;font-size:1.25em;font-weight:bold;overflow-wrap:anywhere}
.classname .code{font:1rem/1 ui-monospace,Menlo,Consolas,monospace;font-weight:normal;color:#333;margin-left:.5em;white-space:nowrap}
nav.bar{display:flex;flex-wrap:wrap;gap:.3em;padding:.4em 1em;border-bottom:2px solid #12355b}
nav.bar a{padding:.2em .6em;border:1px solid #9fb0c3;border-radius:4px;text-decoration:none;color:#12355b}
nav.bar a[aria-current]{background:#12355b;border-color:#12355b;color:#fff;font-weight:bold}
main{padding:1em;max-width:64em}
h1{font-size:1.4em;margin:.2em 0 .6em;overflow-wrap:anywhere}
h2{font-size:1.15em;margin:1.2em 0 .4em}
.scroll{overflow-x:auto}
table.data{border-collapse:collapse;margin:.5em 0;min-width:50%}
table.data th,table.data td{padding:.3em .6em;text-align:left;vertical-align:top;border-bottom:1px solid #c5ced8}
table.data th{background:#12355b;color:#fff;font-weight:bold}
table.data th a{color:#fff}
table.data tbody tr:nth-child(even){background:#eef2f6}
table.data .num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
.flag{color:#9b0014;font-weight:bold}
.flag::before{content:"\2691\00a0"}
.note{margin:.6em 0;padding:.4em .8em;border-left:4px solid #7a8794;background:#f3f5f7}
.error{margin:.6em 0;padding:.4em .8em;border-left:4px solid #b00020;background:#fdecee;color:#7d0016}
.error::before{content:"\2716\00a0"}
.ok{margin:.6em 0;padding:.4em .8em;border-left:4px solid #1d7a34;background:#eaf6ed;color:#10521f}
.ok::before{content:"\2714\00a0"}
form.inline{display:inline}
label{display:block;margin:.6em 0 .2em;font-weight:bold}
input[type=text],input[type=password],input[type=number],input[type=file],input:not([type]),select{font:inherit;width:100%;max-width:22em;padding:.35em .45em;border:1px solid #555;border-radius:3px;background:#fff;color:#111}
button{font:inherit;padding:.35em .9em;border:1px solid #12355b;border-radius:4px;background:#12355b;color:#fff;cursor:pointer}
button.danger{background:#b00020;border-color:#b00020;color:#fff}
:focus-visible{outline:3px solid #e8a100;outline-offset:2px}
@media (max-width:480px){main{padding:.6em}header.top,nav.bar,.classname{padding-left:.6em;padding-right:.6em}table.data th,table.data td{padding:.25em .35em}}
@media print{header.top,nav.bar,button,form{display:none}body{font-size:10pt}main{padding:0;max-width:none}table{font-size:9pt}table.data th{background:#fff;color:#000;border-bottom:2px solid #000}table.data tbody tr:nth-child(even){background:#fff}a{color:#000;text-decoration:none}@page{size:A4;margin:10mm}}
)css";

// `title` is escaped here, so callers pass plain text. `css` comes after kStyle, so a page's own
// rule wins over a shared one of equal weight. The bytes \xE2\x80\x93 are an en dash in UTF-8.
std::string Head(const std::string& title, const std::string& css) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta name=\"referrer\" content=\"no-referrer\">"
         "<title>" +
         HtmlEscape(title) + " \xE2\x80\x93 Read Sprint</title><style>" + kStyle + css + "</style></head>\n<body>\n";
}

// The top bar: the program, and for a teacher their name and the logout button.
std::string TopBar(const Visit* visit) {
  std::string out = "<header class=\"top\"><a class=\"brand\" href=\"/teacher\">Read Sprint</a>";
  // Without a visit only the brand link is shown. Logging out is a posted form with the token, not
  // a link, so merely following an address does not do it.
  if (visit) {
    out += "<a href=\"/teacher\">My classes</a><span class=\"who\">" + HtmlEscape(visit->teacherName) +
           "</span><form class=\"inline\" method=\"post\" action=\"/teacher/logout\">" + TokenField(*visit) +
           "<button type=\"submit\">Log out</button></form>";
  }
  return out + "</header>\n";
}

// Closes the body and html tags that Head opened, so it has to be the last piece of a page.
std::string Main(const std::string& title, const std::string& body) {
  return "<main>\n<h1>" + HtmlEscape(title) + "</h1>\n" + body + "\n</main>\n</body></html>\n";
}

}  // namespace

void SendPage(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, "text/html; charset=utf-8");
  // The policy blocks whatever it does not name: scripts and outside stylesheets will not load,
  // and 'unsafe-inline' is there because Head puts the CSS into the page itself. A page that needs
  // more has to widen it here. "no-store" keeps class data out of browser caches.
  const std::pair<const char*, const char*> headers[] = {
      {"Cache-Control", "no-store"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Content-Security-Policy",
       "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; form-action 'self'; "
       "frame-ancestors 'none'"},
      {"Referrer-Policy", "no-referrer"},
  };
  for (const auto& [name, value] : headers) {
    // set_header adds a header beside one of the same name, so any earlier value is erased first
    // and each goes out once.
    res.headers.erase(name);
    res.set_header(name, value);
  }
}

std::string DashboardPage(const std::string& title, const std::string& body, const Visit* visit,
                          const std::string& css) {
  return Head(title, css) + TopBar(visit) + Main(title, body);
}

std::string ClassPage(const std::string& title, const std::string& body, const Visit& visit,
                      const ClassStore::Class& cls, ClassPlace place, const std::string& css) {
  struct Place {
    ClassPlace place;
    const char* rest;
    const char* label;
  };
  // The navigation's links in the order shown. `rest` is what ClassHref puts after the class's
  // address, so the overview's is empty.
  static const Place kPlaces[] = {
      {ClassPlace::kOverview, "", "Overview"},       {ClassPlace::kTable, "/table", "High scores"},
      {ClassPlace::kContent, "/content", "Content"}, {ClassPlace::kSettings, "/settings", "Settings"},
      {ClassPlace::kDownloads, "/downloads", "Downloads"},
  };
  // Head escapes the joined title, so the class's name goes in plain here; escaping it first would
  // show the escapes in the browser's tab.
  std::string out = Head(title + " \xE2\x80\x93 " + cls.name, css) + TopBar(&visit);
  out += "<div class=\"classname\">" + HtmlEscape(cls.name) + "<span class=\"code\">" + HtmlEscape(cls.code) +
         "</span></div>\n<nav class=\"bar\">";
  for (const Place& p : kPlaces) {
    // A child's page belongs to the overview.
    const bool here = p.place == place || (place == ClassPlace::kChild && p.place == ClassPlace::kOverview);
    out += "<a href=\"" + HtmlEscape(ClassHref(cls, p.rest)) + "\"" + (here ? " aria-current=\"page\"" : "") + ">" +
           p.label + "</a>";
  }
  out += "</nav>\n";
  return out + Main(title, body);
}

// Put inside a form that posts, so that the visit's token comes back as the field "token";
// FormField reads it from either kind of form.
std::string TokenField(const Visit& visit) {
  return "<input type=\"hidden\" name=\"token\" value=\"" + HtmlEscape(visit.formToken) + "\">";
}

// Code "AB12" with "/settings" gives "/teacher/class/AB12/settings". The result is not escaped, so
// escape it when it goes into HTML, as ClassPage does.
std::string ClassHref(const ClassStore::Class& cls, const std::string& rest) {
  return "/teacher/class/" + cls.code + rest;
}

std::string FormField(const httplib::Request& req, const std::string& name) {
  // httplib keeps the parts of a multipart form apart from ordinary parameters, so the upload
  // form's text fields are found here and those of other forms below. A missing field gives "",
  // the same as an empty one.
  if (req.has_file(name.c_str())) return req.get_file_value(name.c_str()).content;
  return req.get_param_value(name.c_str());
}

// Only StoreError is caught. Others, such as the std::runtime_error CheckBank throws when it
// cannot make its folder, pass on to the caller.
void SendGuarded(httplib::Response& res, const std::function<void()>& page) {
  try {
    page();
  } catch (const StoreError& e) {
    std::fprintf(stderr, "readsprint-server: %s\n", e.what());
    // `page` may have set headers before it failed, such as a redirect or a cookie, and they must
    // not go out with the error page.
    res.headers.clear();
    // 503 marks a store that cannot write as a passing state worth retrying; other store errors
    // give 500. The page is built without a visit, since none is at hand here.
    SendPage(res, e.CannotWrite() ? 503 : 500,
             DashboardPage("The server cannot answer now",
                           "<p class=\"error\">The server's database failed: " + HtmlEscape(e.what()) +
                               ". Nothing was changed; try again in a moment.</p>",
                           nullptr));
    // Set after the headers were cleared, or it would be lost; SendPage leaves it alone.
    if (e.CannotWrite()) res.set_header("Retry-After", "5");
  }
}

}  // namespace rs
