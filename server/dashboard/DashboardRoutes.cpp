#include "server/dashboard/DashboardRoutes.h"

#include <httplib.h>

#include <cstdio>
#include <memory>

#include "server/dashboard/ClassList.h"
#include "server/dashboard/ContentRoutes.h"
#include "server/dashboard/DashboardPage.h"
#include "server/dashboard/LoginPages.h"
#include "server/dashboard/TeacherGate.h"

namespace rs {

void AddDashboardRoutes(httplib::Server& server, ClassStore& store, const ServedFolders& folders, bool secure) {
  // The gate lives as long as the server's handlers: the first route holds it.
  auto gate = std::make_shared<TeacherGate>(store, secure);
  server.Get("/teacher/login/", [gate](const httplib::Request&, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", "/teacher/login");
  });
  AddLoginRoutes(server, *gate);
  AddClassListRoutes(server, *gate, folders);

  // ---- The other parts' pages: one line each, below this one ----------
  AddContentRoutes(server, *gate, folders);

  // ---- End of the other parts' pages ---------------------------------
}

}  // namespace rs
