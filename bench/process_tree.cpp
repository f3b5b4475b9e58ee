/*
 * Reads process facts from text files under /proc and signals processes found there. process_tree
 * lists the numeric folders once, indexes them by parent and walks down from the root, storing a
 * start time beside each pid. kill_leftovers and any_alive later read stat again and compare that
 * time, so a pid handed to a new process in between does not count as a member. The kB and thread
 * readers stand alone and share no state with the tree.
 */
#include "process_tree.hpp"

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace dorvan::bench {
namespace {

struct Stat {
    char state = '?';
    pid_t ppid = 0;
    unsigned long long start_time = 0;
};

// Fields after the command name, which may itself hold spaces and parentheses.
std::optional<Stat> read_stat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last ')' ends the command name. In "42 (a) b) S 7 ..." it is the one before " S";
    // skipping two characters leaves "S 7 ...", so index 3 reads S and index 4 reads 7.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    Stat stat;
    // state(3) ppid(4) ... starttime(22)
    for (int index = 3; rest >> field; ++index) {
        if (index == 3) stat.state = field.empty() ? '?' : field[0];
        if (index == 4) stat.ppid = static_cast<pid_t>(std::stol(field));
        if (index == 22) {
            stat.start_time = std::stoull(field);
            return stat;
        }
    }
    return std::nullopt;
}

std::string comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

bool same_process(const TreeMember& m) {
    auto stat = read_stat(m.pid);
    // A zombie has ended; only its parent's wait is missing.
    return stat && stat->start_time == m.start_time && stat->state != 'Z';
}

}  // namespace

std::vector<TreeMember> process_tree(pid_t root) {
    std::multimap<pid_t, std::pair<pid_t, Stat>> children;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        // A process may end between the listing and this read; without a stat it is left out.
        if (auto stat = read_stat(pid)) children.emplace(stat->ppid, std::make_pair(pid, *stat));
    }
    std::vector<TreeMember> members;
    auto root_stat = read_stat(root);
    if (!root_stat) return members;
    members.push_back({root, root_stat->start_time, comm(root)});
    // members grows inside the loop, so the size is read again on each pass and access goes by
    // index; push_back could invalidate an iterator. The walk is breadth first: if 10 has children
    // 11 and 12, and 11 has 13, then 13 comes after 12.
    for (std::size_t i = 0; i < members.size(); ++i) {
        auto [first, last] = children.equal_range(members[i].pid);
        for (auto it = first; it != last; ++it) {
            members.push_back(
                {it->second.first, it->second.second.start_time, comm(it->second.first)});
        }
    }
    return members;
}

std::optional<long> rollup_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    // The colon makes the match exact: "Pss:" does not match a "Pss_Anon:" line. stol then skips
    // the padding and stops before " kB".
    const std::string key = field + ":";
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    }
    return std::nullopt;
}

std::optional<long> pss_kb(pid_t pid) {
    return rollup_kb(pid, "Pss");
}

std::optional<long> status_kb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, field.size(), field) == 0 && line.size() > field.size() &&
            line[field.size()] == ':') {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return std::nullopt;
}

std::map<pid_t, ThreadTimes> thread_times(pid_t pid) {
    std::map<pid_t, ThreadTimes> times;
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // With ec passed, a task folder that cannot be opened gives an empty range, and so an empty
    // map.
    for (const auto& entry : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(entry.path() / "schedstat");
        ThreadTimes t;
        if (in >> t.on_cpu_ns >> t.runqueue_ns) {
            times[static_cast<pid_t>(std::stol(entry.path().filename().string()))] = t;
        }
    }
    return times;
}

bool reset_peak(pid_t pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    // The stream buffers the "5", so a write the kernel refuses shows up at the flush. A failed
    // open gives false here too.
    return static_cast<bool>(out.flush());
}

void kill_leftovers(const std::vector<TreeMember>& members) {
    for (const auto& m : members) {
        if (same_process(m)) ::kill(m.pid, SIGKILL);
    }
}

bool any_alive(const std::vector<TreeMember>& members) {
    for (const auto& m : members) {
        if (same_process(m)) return true;
    }
    return false;
}

}  // namespace dorvan::bench
