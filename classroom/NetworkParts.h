#pragma once
// What the program takes from the network library: a class server's
// transport over HTTP and HTTPS. The program loads it (with the HTTP and
// TLS libraries under it) only when it plays into a class; the tests and
// the server link it in.
#include <memory>

#include "classroom/ClassAddress.h"
#include "classroom/Transport.h"

namespace rs {

struct NetworkParts {
  std::unique_ptr<Transport> (*openTransport)(const ClassAddress& address);
};

}  // namespace rs

// The network part's table (the one name the loaded library exports for
// the program).
extern "C" const rs::NetworkParts* readsprint_network_parts();
