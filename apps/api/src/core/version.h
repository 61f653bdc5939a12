/*
 * Declares version(), the build's version string as a view.
 */
#pragma once
#include <string_view>

namespace tesela {
std::string_view version();
}
