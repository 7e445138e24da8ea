// SPDX-License-Identifier: MIT
// The machine's facts, from /proc, /sys, /etc/os-release and the C library.
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform.h"

namespace runs {

namespace {

// Gathers the machine's facts from small text files and a few system calls. The helpers return
// nothing for what is missing, empty or unreadable, and read_machine copies each answer on its
// own, so one absent source does not spoil the others. With a pinned CPU the frequency facts are
// that CPU's, otherwise CPU 0's. An empty first line counts as no answer here.
std::optional<std::string> first_line(const std::string &path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line) || line.empty()) {
    return std::nullopt;
  }
  return line;
}

// Text of nothing but blanks has no first character to keep and gives an empty string.
std::string trimmed(std::string text) {
  const std::size_t start = text.find_first_not_of(" \t");
  const std::size_t end = text.find_last_not_of(" \t");
  return start == std::string::npos ? "" : text.substr(start, end - start + 1);
}

// The first value of `key` in /proc/cpuinfo; for `cpu`, that processor's
// block when given.
std::optional<std::string> cpuinfo(const std::string &key,
                                   std::optional<int> cpu) {
  std::ifstream file("/proc/cpuinfo");
  std::string line;
  // Without a CPU the whole file counts as one block, so the first match wins.
  bool in_block = !cpu;
  while (std::getline(file, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    // The keys are padded with tabs: "cpu MHz\t\t: 2400.000" becomes "cpu MHz" and "2400.000".
    // Only the first colon splits, so a value may contain others.
    const std::string name = trimmed(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (cpu && name == "processor") {
      // Each "processor" line opens a block, so this turns matching on for the wanted CPU and off
      // again at the next one.
      in_block = value == std::to_string(*cpu);
    } else if (in_block && name == key && !value.empty()) {
      return value;
    }
  }
  return std::nullopt;
}

std::optional<std::string> os_release(const std::string &key) {
  for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(path);
    if (!file) {
      continue;
    }
    std::string line;
    while (std::getline(file, line)) {
      // The "=" belongs to the test: without it VERSION would also match VERSION_ID. Matching at
      // the start keeps NAME from finding PRETTY_NAME.
      if (!line.starts_with(key + "=")) {
        continue;
      }
      std::string value = line.substr(key.size() + 1);
      // Quotes are removed only as a matching pair; the size test keeps a lone quote from counting
      // as both ends.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      return value.empty() ? std::nullopt : std::optional(value);
    }
    // The first file that opens decides. A key it lacks is not looked up in the second.
    return std::nullopt;
  }
  return std::nullopt;
}

// The cpufreq files count in kHz: 3600000 becomes 3600. Zero, negative numbers and text that is no
// number give nothing.
std::optional<double> kilohertz_as_mhz(const std::string &path) {
  const auto text = first_line(path);
  if (!text) {
    return std::nullopt;
  }
  std::istringstream in(*text);
  double khz = 0;
  if (!(in >> khz) || khz <= 0) {
    return std::nullopt;
  }
  return khz / 1000;
}

// x86 processors say in their flags whether a hypervisor runs them, and
// so say no more than that when the flag is absent; elsewhere only a
// hypervisor that names itself in /sys tells.
std::optional<bool> virtual_machine() {
  if (const auto flags = cpuinfo("flags", std::nullopt)) {
    std::istringstream words(" " + *flags + " ");
    std::string word;
    while (words >> word) {
      // Compared as a whole word, so a longer flag that contains it does not count.
      if (word == "hypervisor") {
        return true;
      }
    }
    return false;
  }
  if (first_line("/sys/hypervisor/type")) {
    return true;
  }
  return std::nullopt;
}

}  // namespace

Machine read_machine(std::optional<int> cpu) {
  Machine machine;
  machine.processor = cpuinfo("model name", std::nullopt);
  // Counts the processors that are online, which may be more than this process may run on.
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online > 0) {
    machine.logical_cpus = static_cast<int>(online);
  }
  utsname names{};
  if (uname(&names) == 0) {
    machine.architecture = names.machine;
    machine.kernel = std::string(names.sysname) + " " + names.release;
  }
  machine.os = os_release("NAME");
  machine.os_version = os_release("VERSION");
  // Some systems give only VERSION_ID, so it stands in when VERSION is missing or empty.
  if (!machine.os_version) {
    machine.os_version = os_release("VERSION_ID");
  }
#ifdef _CS_GNU_LIBC_VERSION
  char library[64] = {};
  if (confstr(_CS_GNU_LIBC_VERSION, library, sizeof library) > 0) {
    machine.c_library = library;
  }
#endif
  machine.virtual_machine = virtual_machine();
  // For CPU 3 this is /sys/devices/system/cpu/cpu3/cpufreq/. The folder is absent where the kernel
  // offers no frequency control, and the governor then stays empty.
  const std::string policy = "/sys/devices/system/cpu/cpu" +
                             std::to_string(cpu.value_or(0)) + "/cpufreq/";
  machine.governor = first_line(policy + "scaling_governor");
  machine.frequency_mhz = kilohertz_as_mhz(policy + "scaling_cur_freq");
  // The fallback asks for the same CPU as the path above, and its value is in MHz already, so it
  // is not divided.
  if (!machine.frequency_mhz) {
    if (const auto mhz = cpuinfo("cpu MHz", cpu.value_or(0))) {
      std::istringstream in(*mhz);
      double value = 0;
      if (in >> value && value > 0) {
        machine.frequency_mhz = value;
      }
    }
  }
  machine.max_frequency_mhz = kilohertz_as_mhz(policy + "cpuinfo_max_freq");
  machine.pinned_cpu = cpu;
  return machine;
}

}  // namespace runs
