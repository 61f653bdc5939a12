#pragma once
#include <string>
#include <utility>
#include <vector>

// Small real files for the demo library, made in code so that no binary lives in the repository.
namespace tesela::modules::documents::demo {

std::string pdf(const std::string& line);
// A solid-colour image with a band of a second colour.
std::string png(int width, int height, unsigned rgb, unsigned band);
std::string docx(const std::vector<std::string>& paragraphs);

}  // namespace tesela::modules::documents::demo
