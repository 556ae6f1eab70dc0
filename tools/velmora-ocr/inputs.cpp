// Walks folders like a batch tool should: sorted, hidden entries skipped, loops caught.
#include "inputs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "image.h"

namespace velmora::cli {
namespace {

using DirId = std::pair<dev_t, ino_t>;

// As the deleter of the handle in walk, it closes the folder on every way out, an exception while
// names are gathered included.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

const char* special_kind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "a special file";
}

// Adds the files below `dir` to `found`; `walking` holds the folders from the argument down to
// this one, so that a link back up is seen.
void walk(const std::string& dir, std::set<DirId>& walking, std::vector<std::string>& found,
          InputList& list) {
    // The path goes into both containers: in `found` it is sorted to its place among the files,
    // and in `list.unreadable` the run looks up its reason by the same path.
    const auto fail = [&](const std::string& path, const std::string& reason) {
        found.push_back(path);
        list.unreadable.emplace(path, reason);
    };
    std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
    if (!handle) {
        fail(dir, std::string("cannot read the folder: ") + std::strerror(errno));
        return;
    }
    // Names are gathered first so that the handle can be closed before any recursion; otherwise
    // each level of a deep tree would hold a descriptor open.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle.get())) {
        if (entry->d_name[0] == '.') continue;  // hidden, and . and ..
        names.emplace_back(entry->d_name);
    }
    handle.reset();
    // A slash is added only where needed: "scans" gives "scans/p.png", while "/" gives "/p.png".
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            // Saved at once, since the lstat below may overwrite errno.
            const int reason = errno;
            struct stat link {};
            // The link itself exists but its target does not. An entry deleted since it was listed
            // fails lstat too, so it goes to the last branch as unreadable.
            if (reason == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                list.notes.push_back(path + ": dangling symbolic link, not followed");
            } else if (reason == ELOOP) {
                fail(path, "cannot examine it: symbolic link loop");
            } else {
                fail(path, std::string("cannot examine it: ") + std::strerror(reason));
            }
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const DirId id{info.st_dev, info.st_ino};
            // stat follows links, so a link to a folder has that folder's device and inode; a
            // failed insert means it is already open further up this path.
            if (!walking.insert(id).second) {
                list.notes.push_back(path + ": symbolic link loop, not followed");
                continue;
            }
            walk(path, walking, found, list);
            // Only ancestors stay in the set. Two sibling links to one folder are thus both
            // walked, and its files are listed under both paths.
            walking.erase(id);
        } else if (S_ISREG(info.st_mode)) {
            try {
                if (sniff_file(path) != FileKind::none) {
                    found.push_back(path);
                } else {
                    ++list.skipped;
                    list.skipped_files.push_back(path);
                }
            } catch (const ImageError& e) {
                // Empty files are not images; a file that cannot be opened or read is reported.
                if (std::string(e.what()).rfind("empty file", 0) == 0) {
                    ++list.skipped;
                    list.skipped_files.push_back(path);
                } else {
                    fail(path, e.what());
                }
            }
        } else {
            // Decided from the mode alone, because opening a FIFO for reading would block until a
            // writer comes.
            list.notes.push_back(path + ": " + special_kind(info.st_mode) +
                                 ", not a regular file: skipped");
            ++list.skipped;
            list.skipped_files.push_back(path);
        }
    }
}

}  // namespace

InputList collect_inputs(const std::vector<std::string>& paths) {
    InputList list;
    for (const std::string& path : paths) {
        struct stat info {};
        // A path that stat fails on is kept as a file, so that opening it later reports the error.
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            list.files.push_back(path);
            continue;
        }
        // Starts with the folder itself, so that a link back to it is caught at once.
        std::set<DirId> walking{{info.st_dev, info.st_ino}};
        std::vector<std::string> found;
        walk(path, walking, found, list);
        // Byte order of the whole paths (std::string compares as unsigned bytes).
        std::sort(found.begin(), found.end());
        // Sorting each folder's files apart keeps the order of the arguments.
        list.files.insert(list.files.end(), found.begin(), found.end());
    }
    std::sort(list.skipped_files.begin(), list.skipped_files.end());
    return list;
}

PathList::PathList(const std::string& list) : name_(list) {
    file_ = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
    if (!file_) throw std::runtime_error(list + ": cannot open: " + std::strerror(errno));
}

PathList::~PathList() {
    // Standard input is borrowed, not owned, so it stays open.
    if (file_ && file_ != stdin) std::fclose(file_);
}

bool PathList::next(std::string& path, std::string& error) {
    path.clear();
    error.clear();
    while (!done_) {
        bool too_long = false;
        bool any = false;
        // An int, so that EOF differs from the byte 0xFF.
        int ch = 0;
        while ((ch = std::fgetc(file_)) != EOF && ch != '\n') {
            any = true;
            // Tested before appending: 4096 bytes pass, and one more byte before the line end
            // trips it.
            if (path.size() == max_list_line) {
                too_long = true;
                break;
            }
            path += static_cast<char>(ch);
        }
        // Blank lines count too, so the number in the error matches the list.
        ++line_;
        if (too_long) {
            // Not a list of paths (say /dev/zero): the rest is not read.
            done_ = true;
            path.clear();
            error = name_ + ": line " + std::to_string(line_) + " is longer than " +
                    std::to_string(max_list_line) + " bytes: the rest of the list is not read";
            return true;
        }
        if (ch == EOF) {
            // A last line without a line end is still returned: for "a\nb" the second call gives
            // "b" and the third returns false without reading.
            done_ = true;
            if (std::ferror(file_)) {
                error = name_ + ": cannot read the list: " + std::strerror(errno);
                return true;
            }
            if (!any) return false;
        }
        // A blank line ending in CR LF becomes empty here and the loop goes on to the next.
        if (!path.empty() && path.back() == '\r') path.pop_back();
        if (!path.empty()) return true;
    }
    return false;
}

}  // namespace velmora::cli
