#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tesela::app {

// Hosts of the content-security policy; build settings of each deployment.
struct PolicyHosts {
  std::vector<std::string> connect;
  std::vector<std::string> image;
};

// The policy sent with every HTML page of the bundle. Scripts: the bundle's own files
// ('self' and their hashes) and the host's injected scripts (the per-load nonce).
std::string contentSecurityPolicy(const PolicyHosts& hosts, const std::vector<std::string>& scriptHashes,
                                  std::string_view nonce);

// A fresh random nonce (base64) for one page load.
std::string newNonce();

// "https://api.example.com:8443/x" -> "https://api.example.com:8443"; empty when not a URL.
std::string originOf(std::string_view url);

}  // namespace tesela::app
