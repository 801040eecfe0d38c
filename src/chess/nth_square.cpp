#include "chess/nth_square.h"

#if defined(KONVERT_BIT_DEPOSIT)
#include <cpuid.h>

#include <cstring>
#endif

namespace konvert {

bool bit_deposit_fast() {
#if defined(KONVERT_BIT_DEPOSIT)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("bmi2") || !__builtin_cpu_supports("bmi")
        || !__builtin_cpu_supports("popcnt"))
        return false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    char vendor[12];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    // LZCNT is told by the extended leaf, on every maker's processors.
    unsigned e_eax = 0, e_ebx = 0, e_ecx = 0, e_edx = 0;
    if (__get_cpuid(0x80000001, &e_eax, &e_ebx, &e_ecx, &e_edx) == 0 || (e_ecx & (1u << 5)) == 0)
        return false;
    if (std::memcmp(vendor, "AuthenticAMD", 12) != 0
        && std::memcmp(vendor, "HygonGenuine", 12) != 0)
        return true;
    // The family: the base family, plus the extended family where the base
    // one is 15. Zen 3 is family 0x19.
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    unsigned family = eax >> 8 & 0xF;
    if (family == 0xF)
        family += eax >> 20 & 0xFF;
    return family >= 0x19;
#else
    return false;
#endif
}

}  // namespace konvert
