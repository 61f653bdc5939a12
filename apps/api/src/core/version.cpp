/*
 * Returns TESELA_VERSION, which the build defines, as a string view.
 */
#include "core/version.h"

namespace tesela {
std::string_view version() { return TESELA_VERSION; }
}  // namespace tesela
