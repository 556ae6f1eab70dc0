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

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_image(const std::string& path) {
    try {
        return sniff_file(path) != FileKind::none;
    } catch (const ImageError&) {
        return false;  // unreadable or empty: not counted as an image
    }
}

// Adds the files below `dir` to `found`; `walking` holds the folders from the argument down to
// this one, so that a link back up is seen.
void walk(const std::string& dir, std::set<DirId>& walking, std::vector<std::string>& found,
          InputList& list) {
    std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
    if (!handle) {
        list.errors.push_back(dir + ": cannot read the folder: " + std::strerror(errno));
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(handle.get())) {
        if (entry->d_name[0] == '.') continue;  // hidden, and . and ..
        names.emplace_back(entry->d_name);
    }
    handle.reset();
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) continue;  // a dangling link: nothing to check
        if (S_ISDIR(info.st_mode)) {
            const DirId id{info.st_dev, info.st_ino};
            if (!walking.insert(id).second) {
                list.notes.push_back(path + ": symbolic link loop, not followed");
                continue;
            }
            walk(path, walking, found, list);
            walking.erase(id);
        } else if (S_ISREG(info.st_mode)) {
            if (is_image(path)) {
                found.push_back(path);
            } else {
                ++list.skipped;
                list.skipped_files.push_back(path);
            }
        }
    }
}

}  // namespace

InputList collect_inputs(const std::vector<std::string>& paths) {
    InputList list;
    for (const std::string& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            list.files.push_back(path);
            continue;
        }
        std::set<DirId> walking{{info.st_dev, info.st_ino}};
        std::vector<std::string> found;
        walk(path, walking, found, list);
        // Byte order of the whole paths (std::string compares as unsigned bytes).
        std::sort(found.begin(), found.end());
        list.files.insert(list.files.end(), found.begin(), found.end());
    }
    std::sort(list.skipped_files.begin(), list.skipped_files.end());
    return list;
}

std::vector<std::string> read_path_list(const std::string& list) {
    std::FILE* file = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
    if (!file) throw std::runtime_error(list + ": cannot open: " + std::strerror(errno));
    std::vector<std::string> paths;
    std::string line;
    int ch;
    while ((ch = std::fgetc(file)) != EOF) {
        if (ch != '\n') {
            line += static_cast<char>(ch);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
        line.clear();
    }
    if (!line.empty()) paths.push_back(line);
    const bool failed = std::ferror(file) != 0;
    if (file != stdin) std::fclose(file);
    if (failed) throw std::runtime_error(list + ": cannot read the list");
    return paths;
}

}  // namespace velmora::cli
