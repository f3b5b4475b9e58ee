// A process and its descendants as /proc shows them, for memory figures and clean-up.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvan::bench {

struct TreeMember {
    pid_t pid = 0;
    unsigned long long start_time = 0;  // clock ticks after boot; tells a recycled pid apart
    std::string name;                   // /proc/<pid>/comm
};

// root and every live descendant, root first.
std::vector<TreeMember> process_tree(pid_t root);

// A field of /proc/<pid>/smaps_rollup in kB ("Pss", "Private_Dirty"); nothing once it is gone.
std::optional<long> rollup_kb(pid_t pid, const std::string& field);

// Proportional set size in kB; nothing once the process is gone.
std::optional<long> pss_kb(pid_t pid);

// A "Name:   123 kB" field of /proc/<pid>/status ("VmRSS", "VmHWM") in kB.
std::optional<long> status_kb(pid_t pid, const std::string& field);

// Time each thread of a process has run on a CPU and waited for one, in ns
// (/proc/<pid>/task/<tid>/schedstat), by thread id.
struct ThreadTimes {
    long long on_cpu_ns = 0;
    long long runqueue_ns = 0;
};
std::map<pid_t, ThreadTimes> thread_times(pid_t pid);

// Resets the process's peak resident size, so that VmHWM afterwards is the peak of what follows.
bool reset_peak(pid_t pid);

// Sends SIGKILL to each member that still runs as the same process (same start time).
void kill_leftovers(const std::vector<TreeMember>& members);

// Whether any member still runs as the same process.
bool any_alive(const std::vector<TreeMember>& members);

}  // namespace dorvan::bench
