#pragma once
// A teacher's first page, /teacher: their classes (name, code, games in
// the log, a link to each overview) and the form that makes a new class.
namespace httplib {
class Server;
}

namespace rs {

class TeacherGate;
struct ServedFolders;

// GET /teacher and POST /teacher/classes.
void AddClassListRoutes(httplib::Server& server, TeacherGate& gate, const ServedFolders& folders);

}  // namespace rs
