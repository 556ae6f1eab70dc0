// The image files a check run covers: the files named, folders walked, and --files-from lists.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::cli {

struct InputList {
    std::vector<std::string> files;   // in the order they are checked
    std::vector<std::string> errors;  // "PATH: reason" lines: unreadable folders and lists
    std::vector<std::string> notes;   // "PATH: reason" lines: symbolic link loops not followed
    std::size_t skipped = 0;          // files inside folders that are not images by content
    std::vector<std::string> skipped_files;  // their paths, in the order they were met
};

// ensures: each of `paths` as it is, in order, except folders: a folder gives the image files
//   below it (walked recursively, symbolic links followed, hidden entries (names starting with
//   a dot) left out, files kept only when their first bytes are an image's), sorted by the
//   bytes of their paths. A link that leads back into a folder being walked is not followed
//   and gives a note; a folder that cannot be read gives an error. Files named directly are
//   kept whatever they hold, so that a wrong one is reported.
InputList collect_inputs(const std::vector<std::string>& paths);

// ensures: the lines of the list file (standard input for "-"), one path each, without line
//   ends; empty lines are left out.
// throws: std::runtime_error with the reason when the list cannot be read.
std::vector<std::string> read_path_list(const std::string& list);

}  // namespace velmora::cli
