#pragma once
// Which vector instructions the processor has, each asked once. Kernels that need more
// than the build's baseline are compiled for their own target and chosen by these.

namespace varnel::cpu {

#if defined(__x86_64__) || defined(__i386__)
inline bool hasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
inline bool hasAvx512bw()
{
    static const bool has = __builtin_cpu_supports("avx512bw");
    return has;
}
#else
inline bool hasSsse3() { return false; }
inline bool hasAvx2() { return false; }
inline bool hasAvx512bw() { return false; }
#endif

}  // namespace varnel::cpu
