#pragma once

// Field readers and answer helpers shared by the channel's request and answer files.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "http/api.h"

namespace tesela::modules::channel::wire::detail {

std::string uuidField(http::Fields& f, const nlohmann::json& body, const std::string& name);
std::optional<std::string> optionalUuid(http::Fields& f, const nlohmann::json& body, const std::string& name);
std::vector<std::string> uuidList(http::Fields& f, const nlohmann::json& body, const std::string& name, size_t max);
std::optional<std::string> time(const std::optional<int64_t>& ms);
nlohmann::json nullable(const std::optional<std::string>& v);

}  // namespace tesela::modules::channel::wire::detail
