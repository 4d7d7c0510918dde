#pragma once
// The class server's HTTP interface: the web site's files, and for each
// class its name, its files, the saves of its table and its game log.
// Every refusal is one line of text; every success is JSON (or a file).
#include <filesystem>
#include <string>

// ServedFolders and ClassNameProblem, which the teachers' pages share.
#include "server/store/ClassStore.h"

namespace httplib {
class Server;
struct Request;
}

namespace rs {

class WrongCodeBrake;

// The largest request body the server reads at all.
inline constexpr std::size_t kLargestRequest = 8192;
// The largest HIGH.DAT and log line it stores.
inline constexpr std::size_t kLargestTable = 4096;
inline constexpr std::size_t kLargestLogLine = 1024;
// A game's lines of MISSED.CSV, all of them.
inline constexpr std::size_t kLargestMissedLines = 8192;

// Sets up `server`'s routes, limits and error answers over `store`. With
// `trustProxy`, the brake on wrong codes counts the address a proxy in
// front names (ClientAddress).
void AddClassRoutes(httplib::Server& server, ClassStore& store, WrongCodeBrake& brake, const ServedFolders& folders,
                    bool trustProxy = false);

// The address the request came from: the connection's, or with
// `trustProxy` the last entry of its last X-Forwarded-For header (which a
// proxy such as nginx appends) when that is an IPv4 or IPv6 address.
std::string ClientAddress(const httplib::Request& req, bool trustProxy);

// Whether `id` is a save's or a game's id: 8 to 64 of A-Z a-z 0-9 _ -.
bool IsRequestId(const std::string& id);

}  // namespace rs
