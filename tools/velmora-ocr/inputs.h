// The image files a check run covers: the files named, folders walked, and --files-from lists.
#pragma once

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace velmora::cli {

struct InputList {
    std::vector<std::string> files;   // in the order they are checked
    std::vector<std::string> errors;  // "PATH: reason" lines (none from the walk itself)
    // Folders and entries met in a walk that cannot be read or examined, by path, with the
    // reason: also in `files` at their place, so that each is reported as a file not checked.
    std::map<std::string, std::string> unreadable;
    std::vector<std::string> notes;  // "PATH: reason" lines: symbolic link loops and dangling
                                     // links not followed, FIFOs, devices and sockets skipped
    std::size_t skipped = 0;         // entries inside folders that are not image files
    std::vector<std::string> skipped_files;  // their paths, in the order they were met
};

// ensures: each of `paths` as it is, in order, except folders: a folder gives the image files
//   below it (walked recursively, symbolic links followed, hidden entries (names starting with
//   a dot) left out, files kept only when their first bytes are an image's), sorted by the
//   bytes of their paths. A link that leads back into a folder being walked is not followed
//   and gives a note; a folder that cannot be read, or an entry that cannot be examined or
//   opened (too long a path, a permission, a link loop), is kept among the files with its
//   reason in `unreadable`. Only regular files
//   in folders are opened (a FIFO, device or socket there gives a note and is skipped). Files
//   named directly are kept whatever they are, so that a wrong one is reported.
InputList collect_inputs(const std::vector<std::string>& paths);

// The longest line a path list may hold (the longest path Linux opens, and its line end).
constexpr std::size_t max_list_line = 4096;

// A list of paths read line by line as the run goes (standard input for "-"): no more than a
// line is held at a time.
class PathList {
  public:
    // throws: std::runtime_error with the reason when the list cannot be opened.
    explicit PathList(const std::string& list);
    ~PathList();
    PathList(const PathList&) = delete;
    PathList& operator=(const PathList&) = delete;
    // ensures: the next path (line end and a trailing CR removed, empty lines left out): true;
    //   false at the end of the list. A line longer than max_list_line ends the list (it is
    //   not a list of paths) and gives an error line in `error` (true is returned with an empty
    //   path); so does a read failure.
    bool next(std::string& path, std::string& error);

  private:
    std::string name_;
    std::FILE* file_ = nullptr;
    std::size_t line_ = 0;
    bool done_ = false;
};

}  // namespace velmora::cli
