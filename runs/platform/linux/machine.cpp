// SPDX-License-Identifier: MIT
// The machine's facts, from /proc, /sys, /etc/os-release and the C library.
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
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

// The file's whole text, trimmed of its last line feed; none when it
// cannot be read.
std::optional<std::string> whole(const std::string &path) {
  std::ifstream file(path);
  if (!file) {
    return std::nullopt;
  }
  std::string text((std::istreambuf_iterator<char>(file)),
                   std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) {
    text.pop_back();
  }
  return text;
}

std::optional<bool> flag_file(const std::string &path) {
  const auto text = first_line(path);
  if (text == "1" || text == "on") {
    return true;
  }
  if (text == "0" || text == "off") {
    return false;
  }
  return std::nullopt;
}

// Each architecture names its processor under a key of its own: x86 and
// some ARM kernels "model name", older ARM ones "Processor", MIPS "cpu
// model", POWER "cpu", RISC-V "uarch", s390x only its vendor. 64-bit ARM
// gives the designer's and the part's numbers alone.
std::optional<std::string> processor_name() {
  for (const char *key :
       {"model name", "Processor", "cpu model", "cpu", "uarch", "vendor_id"}) {
    if (auto name = cpuinfo(key, std::nullopt)) {
      return name;
    }
  }
  const auto implementer = cpuinfo("CPU implementer", std::nullopt);
  const auto part = cpuinfo("CPU part", std::nullopt);
  if (implementer && part) {
    return "ARM implementer " + *implementer + ", part " + *part;
  }
  return std::nullopt;
}

// Boost as cpufreq says it, or turbo as intel_pstate does.
std::optional<bool> boost() {
  if (const auto on = flag_file("/sys/devices/system/cpu/cpufreq/boost")) {
    return on;
  }
  if (const auto off =
          flag_file("/sys/devices/system/cpu/intel_pstate/no_turbo")) {
    return !*off;
  }
  return std::nullopt;
}

// A CPU list of /sys, empty when the kernel has none ("(null)" on some).
std::optional<std::string> cpu_list(const std::string &path) {
  auto text = whole(path);
  if (text && *text == "(null)") {
    text = "";
  }
  return text;
}

std::optional<double> memory_mib() {
  std::ifstream file("/proc/meminfo");
  std::string name;
  double kib = 0;
  std::string unit;
  while (file >> name >> kib >> unit) {
    if (name == "MemTotal:" && unit == "kB" && kib > 0) {
      return kib / 1024;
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

std::optional<double> load_average() {
  std::ifstream file("/proc/loadavg");
  double one_minute = 0;
  if (file >> one_minute && one_minute >= 0) {
    return one_minute;
  }
  return std::nullopt;
}

// /proc/stat's line of the CPU: user, nice, system, idle, iowait, irq,
// softirq, steal, in clock ticks (guest time is within user's).
std::optional<ProcessorTime> processor_time(int cpu) {
  std::ifstream file("/proc/stat");
  const std::string name = "cpu" + std::to_string(cpu);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first != name) {
      continue;
    }
    double ticks[8] = {};
    for (double &tick : ticks) {
      if (!(fields >> tick)) {
        return std::nullopt;
      }
    }
    const double hertz = static_cast<double>(sysconf(_SC_CLK_TCK));
    if (!(hertz > 0)) {
      return std::nullopt;
    }
    ProcessorTime time;
    for (int i = 0; i < 8; ++i) {
      time.total += ticks[i] / hertz;
      if (i != 3 && i != 4) {
        time.busy += ticks[i] / hertz;
      }
    }
    return time;
  }
  return std::nullopt;
}

double children_seconds() {
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) {
    return 0;
  }
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
             1e6;
}

Machine read_machine(std::optional<int> cpu) {
  Machine machine;
  machine.processor = processor_name();
  for (const char *path : {"/proc/device-tree/model",
                           "/sys/firmware/devicetree/base/model"}) {
    if (const auto model = whole(path); model && !model->empty()) {
      machine.model = model;
      break;
    }
  }
  machine.boost = boost();
  machine.smt = flag_file("/sys/devices/system/cpu/smt/active");
  machine.isolated_cpus = cpu_list("/sys/devices/system/cpu/isolated");
  machine.nohz_full_cpus = cpu_list("/sys/devices/system/cpu/nohz_full");
  machine.memory_mib = memory_mib();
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
  const std::string policy = "/sys/devices/system/cpu/cpu" +
                             std::to_string(cpu.value_or(0)) + "/cpufreq/";
  machine.governor = first_line(policy + "scaling_governor");
  machine.frequency_mhz = kilohertz_as_mhz(policy + "scaling_cur_freq");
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
