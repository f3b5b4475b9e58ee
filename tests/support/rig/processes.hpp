// The program's processes as /proc shows them: its web processes, and the memory of a process.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace dorvan::test {

// Live web processes among the descendants of root: a sandboxed one runs under its launcher.
std::vector<pid_t> web_processes(pid_t root);
std::vector<pid_t> network_processes(pid_t root);
// Live descendants of root whose command name begins with name_prefix.
std::vector<pid_t> descendants_named(pid_t root, const std::string& name_prefix);

// Private_Dirty of /proc/PID/smaps_rollup in kB: the pages no other process shares, so it does not
// move with what the rest of the machine maps. Nothing once the process is gone.
std::optional<long> private_dirty_kb(pid_t pid);

}  // namespace dorvan::test
