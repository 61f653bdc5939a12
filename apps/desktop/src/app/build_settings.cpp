// Compiled alone with the build settings, so changing one rebuilds only this file.
#include "app/context.h"

namespace tesela::app {

BuildSettings buildSettings() {
  return BuildSettings{TESELA_DESKTOP_VERSION, TESELA_API_URL, TESELA_FILES_URL, TESELA_UPDATE_PUBKEY};
}

}  // namespace tesela::app
