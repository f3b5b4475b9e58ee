/*
 * Answers questions about processes by reading text files under /proc; it sends no signals and
 * keeps no state between calls. A search lists every pid once, notes each one's parent and state,
 * and then walks down from the root through that table. The result is therefore a snapshot: a
 * process that starts, ends or changes parent during the listing can be missed. The web and
 * network searches differ only in the name they pass on.
 */
#include "support/rig/processes.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace dorvan::test {
namespace {

// The parent and state of a process as /proc shows them; nothing once it is gone.
struct ProcStat {
    pid_t ppid = 0;
    char state = '?';
};

std::optional<ProcStat> read_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may itself hold spaces and parentheses.
    const auto close = text.rfind(')');
    // A process that has already ended gives empty text, so no parenthesis is found.
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    ProcStat stat;
    // For "42 (a b) S 7 ..." this reads state S and parent 7.
    if (!(rest >> stat.state >> stat.ppid)) return std::nullopt;
    return stat;
}

std::string comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

}  // namespace

std::vector<pid_t> descendants_named(pid_t root, const std::string& name_prefix) {
    std::multimap<pid_t, pid_t> children;
    std::map<pid_t, char> states;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries are processes; the check also keeps std::stol from throwing on
        // names such as "self".
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (auto stat = read_stat(pid)) {
            children.emplace(stat->ppid, pid);
            states[pid] = stat->state;
        }
    }
    std::vector<pid_t> found;
    std::vector<pid_t> queue = {root};
    while (!queue.empty()) {
        const pid_t pid = queue.back();
        queue.pop_back();
        auto [first, last] = children.equal_range(pid);
        for (auto it = first; it != last; ++it) queue.push_back(it->second);
        // The root is walked but not reported. A process that ended since the listing has an empty
        // name, which no non-empty prefix matches.
        if (pid != root && states[pid] != 'Z' && comm(pid).rfind(name_prefix, 0) == 0) {
            found.push_back(pid);
        }
    }
    return found;
}

// The kernel keeps 15 characters of a command name.
std::vector<pid_t> web_processes(pid_t root) {
    return descendants_named(root, "WebKitWebProces");
}

std::vector<pid_t> network_processes(pid_t root) {
    return descendants_named(root, "WebKitNetworkPr");
}

std::optional<long> private_dirty_kb(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind("Private_Dirty:", 0) != 0) continue;
        // The prefix is 14 characters long, and the extraction skips the padding before the
        // number.
        std::istringstream fields(line.substr(14));
        long kb = 0;
        if (fields >> kb) return kb;
    }
    return std::nullopt;
}

}  // namespace dorvan::test
