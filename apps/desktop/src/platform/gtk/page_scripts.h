#pragma once
#include <string>

namespace tesela::platform {

// Global object the interface looks for (apps/web/src/lib/host.ts); see apps/desktop/README.md.
inline constexpr const char* kBridgeGlobal = "__TESELA_HOST__";
// Name of the web view's message channel the bridge object posts to.
inline constexpr const char* kMessageHandler = "tesela";

// Injected into every page of the bundle before its own scripts: the bridge object and the
// external-links service.
std::string bridgeScript(const std::string& apiBaseUrl);

}  // namespace tesela::platform
