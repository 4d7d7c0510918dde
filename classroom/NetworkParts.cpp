/*
 * Offers a constant table whose one entry makes a NativeTransport; the caller owns the transport,
 * while the table stays the library's.
 */
#include "classroom/NetworkParts.h"

#include "classroom/NativeTransport.h"

namespace {

std::unique_ptr<rs::Transport> OpenTransport(const rs::ClassAddress& address) {
  return std::make_unique<rs::NativeTransport>(address);
}

const rs::NetworkParts kParts{&OpenTransport};

}  // namespace

extern "C" __attribute__((visibility("default"))) const rs::NetworkParts* readsprint_network_parts() {
  return &kParts;
}
