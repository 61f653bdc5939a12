#pragma once
#include <functional>
#include <optional>
#include <string>

#include "bridge/bridge.h"

namespace tesela::app {

// The native save dialog: given a suggested name, the path the person chose, or nothing when they
// cancelled. Called off the window's thread; it waits for the answer.
using SaveDialog = std::function<std::optional<std::string>(const std::string& suggestedName)>;

// A downloaded name made safe to suggest: no path separators, control characters or leading dots.
std::string safeSaveName(const std::string& name);

// `file_save`: {action: "begin", fileName, size} opens the dialog and answers {transferId} (null on
// cancel); {action: "chunk", transferId, data} appends base64 bytes (at most 1 MiB each, never past
// the announced size); {action: "finish", transferId} renames the temporary file into place and
// answers {path}; {action: "cancel", transferId} drops it. Only the chosen path is ever written.
void registerFileSave(bridge::CommandBridge& bridge, SaveDialog choose);

}  // namespace tesela::app
