#pragma once
// The page's line while games or scores of a class wait on the device for
// the class server.
#include <string>

namespace rs {

// "" when nothing waits. `problem`: why the last request failed, as
// ClassClient::LastProblem gives it.
std::string ClassWaitingLine(int games, int scores, const std::string& problem);

}  // namespace rs
