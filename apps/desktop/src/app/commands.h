#pragma once
#include <functional>
#include <memory>
#include <string>

#include "bridge/bridge.h"
#include "updater/updater.h"
#include "vault/vault.h"

namespace tesela::app {

// The five host commands of the interface. The token commands run on the window's thread;
// the update commands off it. `exitProgram` is called on the window's thread once the
// installer has started.
void registerHostCommands(bridge::CommandBridge& bridge, std::shared_ptr<vault::TokenVault> vault,
                          std::shared_ptr<updater::Updater> updater, updater::Launcher launch,
                          std::function<void()> exitProgram, bridge::Poster toMain);

// Page service: opens http:, https:, mailto: and tel: addresses outside the window.
void registerShellOpen(bridge::CommandBridge& bridge, std::function<void(const std::string&)> open);
bool externallyOpenable(const std::string& url);

}  // namespace tesela::app
