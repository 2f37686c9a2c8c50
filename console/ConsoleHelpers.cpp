// ConsoleHelpers.cpp
#include "console/ConsoleHelpers.h"

#include <cerrno>
#include <cstdio>

#include "base/MiscUnit.h"
#include "console/Termination.h"
#include "files/FileSystem.h"

namespace kelmarix {

bool MatchMask(Console& console, std::string_view sample, std::string_view mask, std::string_view s) {
    const MaskMatch match = MatchMaskValue(sample, mask, s);
    if (match == MaskMatch::BadMask) Terminate(console, kBadMaskText);
    return match == MaskMatch::Yes;
}

bool ReplaceInZText(Console& console, std::string_view r, std::string_view p, std::string& z,
                    std::string* second) {
    if (p.empty()) return false;
    const std::string_view content = ZContent(z);
    const std::size_t pos = content.find(p);
    if (pos == std::string_view::npos) return false;
    if (r.size() <= p.size()) {
        std::string t(content);
        t.replace(pos, p.size(), r);
        z = std::move(t);
        return true;
    }
    if (second == nullptr) Terminate(console, "pgmr err 2846; 2nd nil");
    second->assign(content.substr(0, pos));
    second->append(r);
    second->append(content.substr(pos + p.size()));
    z = *second;
    return true;
}

bool CanCreate(Console& console, std::string_view name, bool& existed) {
    name = name.substr(0, kMaxFileName);
    existed = false;
    if (name.empty()) return false;
    existed = FileExists(name);
    if (existed) return true;
    const std::string path(name);
    // "x": never open, and so never truncate, something that is already there.
    std::FILE* file = std::fopen(path.c_str(), "wx");
    if (file == nullptr) return false;
    const int closeResult = std::fclose(file) == 0 ? 0 : (errno != 0 ? errno : EIO);
    CheckIO(console, 204, closeResult);
    return DeleteFile(name) == 0;
}

std::string AddDefaultExtension(Console& console, std::string_view name, std::string_view extensions) {
    extensions = extensions.substr(0, kMaxShortText);
    if (extensions.size() % 3 != 0) Terminate(console, "Logic MiscUnit 397");
    const std::string result(name);
    if (extensions.empty() || name.find('.') != std::string_view::npos) return result;
    for (std::size_t i = 0; i < extensions.size(); i += 3) {
        const std::string candidate = result + "." + std::string(extensions.substr(i, 3));
        if (CanOpenForReading(candidate)) return candidate;
    }
    return result;
}

}  // namespace kelmarix
