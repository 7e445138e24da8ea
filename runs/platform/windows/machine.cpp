// SPDX-License-Identifier: MIT
// The machine's facts, from the system's own calls and its registry.
#include <windows.h>
#include <powrprof.h>

#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform.h"

namespace runs {

namespace {

// The one that PROCESSOR_POWER_INFORMATION's callers declare themselves:
// the SDK does not ship it.
struct ProcessorPower {
  // CallNtPowerInformation fills an array of these as raw memory, so the order and the types of
  // the six fields must stay as they are.
  ULONG Number;
  ULONG MaxMhz;
  ULONG CurrentMhz;
  ULONG MhzLimit;
  ULONG MaxIdleState;
  ULONG CurrentIdleState;
};

// Only a string value is accepted, and RegGetValueA sees to its terminator, so the buffer can be
// read as a C string. A missing value, one too long for the buffer, or one of spaces alone gives
// none.
std::optional<std::string> registry_text(const char *key, const char *name) {
  char value[256] = {};
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr,
                   value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::string text = value;
  while (!text.empty() && text.back() == ' ') {
    text.pop_back();
  }
  return text.empty() ? std::nullopt : std::optional(text);
}

using RtlGetVersionCall = LONG(WINAPI *)(OSVERSIONINFOW *);

}  // namespace

// Windows keeps no load average, and tells a processor's time only for
// all processes at once: the runs' shares stay unknown.
std::optional<double> load_average() { return std::nullopt; }
std::optional<ProcessorTime> processor_time(int /*cpu*/) {
  return std::nullopt;
}
double children_seconds() { return 0; }

Machine read_machine(std::optional<int> cpu) {
  Machine machine;
  machine.processor =
      registry_text("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                    "ProcessorNameString");
  // Counts over all processor groups, as one group holds at most 64 logical processors.
  const DWORD cpus = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (cpus > 0) {
    machine.logical_cpus = static_cast<int>(cpus);
  }
  SYSTEM_INFO system{};
  // The native call gives the machine's own architecture even to a 32-bit program on 64-bit
  // Windows, where GetSystemInfo would describe the emulated one.
  GetNativeSystemInfo(&system);
  switch (system.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
      machine.architecture = "x86_64";
      break;
    case PROCESSOR_ARCHITECTURE_ARM64:
      machine.architecture = "aarch64";
      break;
    case PROCESSOR_ARCHITECTURE_INTEL:
      machine.architecture = "x86";
      break;
    default:
      break;
  }
  machine.os = "Windows";
  // GetVersionEx reports what the program's manifest asks for; the kernel's
  // own call tells the truth.
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // Stays null if the module or the function is not found, and the version fields are then left
  // unset. The casts change only the pointer's type.
  const auto get_version =
      ntdll == nullptr ? nullptr
                       : reinterpret_cast<RtlGetVersionCall>(
                             reinterpret_cast<void (*)()>(
                                 GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW version{};
  // The size has to be filled in before the call, as it tells the system which structure it was
  // given.
  version.dwOSVersionInfoSize = sizeof version;
  if (get_version != nullptr && get_version(&version) == 0) {
    // Major 10, minor 0 and build 19045 give "10.0.19045", and "Windows NT 10.0.19045" for the
    // kernel.
    const std::string number = std::to_string(version.dwMajorVersion) + "." +
                               std::to_string(version.dwMinorVersion) + "." +
                               std::to_string(version.dwBuildNumber);
    machine.os_version = number;
    machine.kernel = "Windows NT " + number;
  }
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    // Bit 31 of ECX in CPUID leaf 1 is the one hypervisors set for their guests. If the leaf is
    // not available the field stays unset, which differs from false.
    machine.virtual_machine = (ecx >> 31 & 1) != 0;
  }
#endif
  // One entry for each logical processor, and at least one even when the count failed, so that the
  // remainder below never divides by zero.
  std::vector<ProcessorPower> power(cpus > 0 ? cpus : 1);
  if (CallNtPowerInformation(
          ProcessorInformation, nullptr, 0, power.data(),
          static_cast<ULONG>(power.size() * sizeof(ProcessorPower))) == 0) {
    // The remainder keeps the index within the array: with 8 entries, CPU 9 reads entry 1. Without
    // a pinned CPU, entry 0 stands for the machine.
    const ProcessorPower &one =
        power[static_cast<std::size_t>(cpu.value_or(0)) % power.size()];
    // A speed of zero is taken as unknown and leaves the field unset, as does a failed call.
    if (one.CurrentMhz > 0) {
      machine.frequency_mhz = one.CurrentMhz;
    }
    if (one.MaxMhz > 0) {
      machine.max_frequency_mhz = one.MaxMhz;
    }
  }
  machine.pinned_cpu = cpu;
  return machine;
}

}  // namespace runs
