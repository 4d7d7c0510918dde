#pragma once
// The teachers' pages of a class's table, content, settings and the removal
// of a child's data.
namespace httplib {
class Server;
}

namespace rs {

class TeacherGate;
struct ServedFolders;

void AddContentRoutes(httplib::Server& server, TeacherGate& gate, const ServedFolders& folders);

}  // namespace rs
