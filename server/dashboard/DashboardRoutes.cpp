#include "server/dashboard/DashboardRoutes.h"

#include <httplib.h>

#include <memory>

#include "server/dashboard/ClassList.h"
#include "server/dashboard/ClassOverview.h"
#include "server/dashboard/ContentRoutes.h"
#include "server/dashboard/DashboardPage.h"
#include "server/dashboard/LoginPages.h"
#include "server/dashboard/TeacherGate.h"

namespace rs {

void AddDashboardRoutes(httplib::Server& server, ClassStore& store, const ServedFolders& folders, bool secure) {
  // The gate lives as long as the server's handlers: the first route holds it.
  auto gate = std::make_shared<TeacherGate>(store, secure);
  server.Get("/teacher/", [gate](const httplib::Request&, httplib::Response& res) {
    SendPage(res, 301, DashboardPage("Your classes", "<p><a href=\"/teacher\">Your classes</a></p>", nullptr));
    res.set_header("Location", "/teacher");
  });
  AddLoginRoutes(server, *gate);
  AddClassListRoutes(server, *gate, folders);

  // ---- The other parts' pages: one line each, below this one ----------
  AddOverviewRoutes(server, *gate);
  AddContentRoutes(server, *gate, folders);

  // ---- End of the other parts' pages ---------------------------------
}

}  // namespace rs
