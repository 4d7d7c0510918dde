#pragma once
// The teachers' pages under /teacher: login and logout, the teacher's
// classes, and per class its overview, a child's page, the high-score
// table, content, settings, downloads and the removal of a child's data.
namespace httplib {
class Server;
}

namespace rs {

class ClassStore;
struct ServedFolders;

void AddDashboardRoutes(httplib::Server& server, ClassStore& store, const ServedFolders& folders, bool secure);

}  // namespace rs
