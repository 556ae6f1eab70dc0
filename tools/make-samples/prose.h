// The text of the sample pages: short paragraphs of plain English, written for them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::cli {

// Every paragraph, starting from the one at `first` and going round, so that a page can take as
// many as fill it.
std::vector<std::string> paragraphs_from(std::size_t first);

// A short letter, as its paragraphs (greeting and closing included).
std::vector<std::string> letter();

}  // namespace velmora::cli
