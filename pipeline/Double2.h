/*
 * Gives two doubles and a two-lane mask one interface, compiled either as SSE2 or as a plain
 * scalar pair; defining QVX_DOUBLE2_SCALAR forces the scalar form. Arithmetic, comparisons, select
 * and andNot work lane by lane, so code written against Double2 and Mask2 processes two channels
 * at once without branches. signsDiffer, truncate and loadPairs cover the bit test, the int
 * conversion and the paired loads.
 */
#pragma once

#include <cmath>

#if !defined(QVX_DOUBLE2_SCALAR) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
#include <emmintrin.h>
#define QVX_DOUBLE2_SSE2 1
#else
#define QVX_DOUBLE2_SSE2 0
#endif

namespace dsp_core::audio_pipeline
{
// Two doubles in one SIMD register (SSE2 on x86-64), a plain pair elsewhere.
// Comparisons return a lane mask; select and andNot replace branches. Only the
// operations the stereo hysteresis needs, each rounding like its scalar twin.
#if QVX_DOUBLE2_SSE2
struct Double2
{
    __m128d v;

    // _mm_set_pd takes the high lane first, so lane1 is passed before lane0.
    static Double2 set(double lane0, double lane1) noexcept { return {_mm_set_pd(lane1, lane0)}; }
    static Double2 broadcast(double x) noexcept { return {_mm_set1_pd(x)}; }
    double lane0() const noexcept { return _mm_cvtsd_f64(v); }
    double lane1() const noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

    friend Double2 operator+(Double2 a, Double2 b) noexcept { return {_mm_add_pd(a.v, b.v)}; }
    friend Double2 operator-(Double2 a, Double2 b) noexcept { return {_mm_sub_pd(a.v, b.v)}; }
    friend Double2 operator*(Double2 a, Double2 b) noexcept { return {_mm_mul_pd(a.v, b.v)}; }
    friend Double2 operator/(Double2 a, Double2 b) noexcept { return {_mm_div_pd(a.v, b.v)}; }
    // XOR with -0.0 flips only the sign bit, so 0.0 becomes -0.0 as unary minus gives.
    friend Double2 operator-(Double2 a) noexcept { return {_mm_xor_pd(a.v, _mm_set1_pd(-0.0))}; }
};

struct Mask2
{
    __m128d v;
    // Bit 0 for lane 0, bit 1 for lane 1.
    int bits() const noexcept { return _mm_movemask_pd(v); }
    friend Mask2 operator&(Mask2 a, Mask2 b) noexcept { return {_mm_and_pd(a.v, b.v)}; }
    friend Mask2 operator|(Mask2 a, Mask2 b) noexcept { return {_mm_or_pd(a.v, b.v)}; }
};

// andnot with -0.0 clears only the sign bit, so -0.0 gives +0.0.
inline Double2 abs(Double2 a) noexcept { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
// std::min and std::max for ordered operands.
inline Double2 min(Double2 a, Double2 b) noexcept { return {_mm_min_pd(a.v, b.v)}; }
// _mm_max_pd returns b unless a > b, the same choice as the scalar branch, so both agree on ties
// such as +0.0 and -0.0.
inline Double2 max(Double2 a, Double2 b) noexcept { return {_mm_max_pd(a.v, b.v)}; }
// Each comparison gives an all-ones or all-zeros lane, the form that select and andNot mask with.
inline Mask2 operator<(Double2 a, Double2 b) noexcept { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Mask2 operator<=(Double2 a, Double2 b) noexcept { return {_mm_cmple_pd(a.v, b.v)}; }
inline Mask2 operator>(Double2 a, Double2 b) noexcept { return {_mm_cmpgt_pd(a.v, b.v)}; }
inline Mask2 operator>=(Double2 a, Double2 b) noexcept { return {_mm_cmpge_pd(a.v, b.v)}; }
// m ? a : b per lane.
inline Double2 select(Mask2 m, Double2 a, Double2 b) noexcept
{
    // Mask ones take a and zeros take b; this depends on each lane being all-ones or all-zeros,
    // which the comparisons give.
    return {_mm_or_pd(_mm_and_pd(m.v, a.v), _mm_andnot_pd(m.v, b.v))};
}
// m ? 0 : a per lane.
inline Double2 andNot(Mask2 m, Double2 a) noexcept { return {_mm_andnot_pd(m.v, a.v)}; }
// Lanes whose sign bits differ (NaN lanes included, by their sign bit).
inline Mask2 signsDiffer(Double2 a, Double2 b) noexcept
{
    // The XOR sets bit 63 of a lane exactly when the two sign bits differ.
    const __m128i x = _mm_castpd_si128(_mm_xor_pd(a.v, b.v));
    // The arithmetic shift spreads the top bit of each 32-bit word over that word; only words 1
    // and 3 hold the sign bits.
    const __m128i fill = _mm_srai_epi32(x, 31);
    // Copies word 1 into words 0 and 1, and word 3 into words 2 and 3, giving a full 64-bit mask
    // per lane.
    return {_mm_castsi128_pd(_mm_shuffle_epi32(fill, _MM_SHUFFLE(3, 3, 1, 1)))};
}
// Truncates both lanes to int (the caller keeps them within int range).
inline void truncate(Double2 a, int& lane0, int& lane1, Double2& truncated) noexcept
{
    // Truncates towards zero, as static_cast<int> does, into the low two 32-bit words.
    const __m128i i = _mm_cvttpd_epi32(a.v);
    // The integers converted back to double, e.g. -2.7 gives -2 and -2.0.
    truncated = {_mm_cvtepi32_pd(i)};
    lane0 = _mm_cvtsi128_si32(i);
    lane1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(i, _MM_SHUFFLE(1, 1, 1, 1)));
}
// Loads p[0], p[1] of two arrays and regroups them as (a[0], b[0]) and (a[1], b[1]).
inline void loadPairs(const double* a, const double* b, Double2& first, Double2& second) noexcept
{
    // Unaligned loads: a and b need no 16-byte alignment, but each must have two readable doubles.
    const __m128d x = _mm_loadu_pd(a);
    const __m128d y = _mm_loadu_pd(b);
    // unpacklo gives (a[0], b[0]) and unpackhi gives (a[1], b[1]), a 2×2 transpose.
    first = {_mm_unpacklo_pd(x, y)};
    second = {_mm_unpackhi_pd(x, y)};
}
#else
struct Double2
{
    double a, b;

    static Double2 set(double lane0, double lane1) noexcept { return {lane0, lane1}; }
    static Double2 broadcast(double x) noexcept { return {x, x}; }
    double lane0() const noexcept { return a; }
    double lane1() const noexcept { return b; }

    friend Double2 operator+(Double2 x, Double2 y) noexcept { return {x.a + y.a, x.b + y.b}; }
    friend Double2 operator-(Double2 x, Double2 y) noexcept { return {x.a - y.a, x.b - y.b}; }
    friend Double2 operator*(Double2 x, Double2 y) noexcept { return {x.a * y.a, x.b * y.b}; }
    friend Double2 operator/(Double2 x, Double2 y) noexcept { return {x.a / y.a, x.b / y.b}; }
    friend Double2 operator-(Double2 x) noexcept { return {-x.a, -x.b}; }
};

struct Mask2
{
    bool a, b;
    int bits() const noexcept { return (a ? 1 : 0) | (b ? 2 : 0); }
    friend Mask2 operator&(Mask2 x, Mask2 y) noexcept { return {x.a && y.a, x.b && y.b}; }
    friend Mask2 operator|(Mask2 x, Mask2 y) noexcept { return {x.a || y.a, x.b || y.b}; }
};

// Negates -0.0 as well as negatives, giving +0.0 for -0.0 like the SSE2 sign clear.
inline Double2 abs(Double2 x) noexcept { return {x.a < 0.0 || (x.a == 0.0 && std::signbit(x.a)) ? -x.a : x.a, x.b < 0.0 || (x.b == 0.0 && std::signbit(x.b)) ? -x.b : x.b}; }
// Returns y on ties and on unordered operands, the same operand _mm_min_pd returns.
inline Double2 min(Double2 x, Double2 y) noexcept { return {x.a < y.a ? x.a : y.a, x.b < y.b ? x.b : y.b}; }
inline Double2 max(Double2 x, Double2 y) noexcept { return {x.a > y.a ? x.a : y.a, x.b > y.b ? x.b : y.b}; }
inline Mask2 operator<(Double2 x, Double2 y) noexcept { return {x.a < y.a, x.b < y.b}; }
inline Mask2 operator<=(Double2 x, Double2 y) noexcept { return {x.a <= y.a, x.b <= y.b}; }
inline Mask2 operator>(Double2 x, Double2 y) noexcept { return {x.a > y.a, x.b > y.b}; }
inline Mask2 operator>=(Double2 x, Double2 y) noexcept { return {x.a >= y.a, x.b >= y.b}; }
inline Double2 select(Mask2 m, Double2 x, Double2 y) noexcept { return {m.a ? x.a : y.a, m.b ? x.b : y.b}; }
inline Double2 andNot(Mask2 m, Double2 x) noexcept { return {m.a ? 0.0 : x.a, m.b ? 0.0 : x.b}; }
inline Mask2 signsDiffer(Double2 x, Double2 y) noexcept
{
    // Compares sign bits, so +0.0 and -0.0 count as differing, as in the bit test above.
    return {std::signbit(x.a) != std::signbit(y.a), std::signbit(x.b) != std::signbit(y.b)};
}
inline void truncate(Double2 x, int& lane0, int& lane1, Double2& truncated) noexcept
{
    lane0 = static_cast<int>(x.a);
    lane1 = static_cast<int>(x.b);
    truncated = {static_cast<double>(lane0), static_cast<double>(lane1)};
}
inline void loadPairs(const double* x, const double* y, Double2& first, Double2& second) noexcept
{
    first = {x[0], y[0]};
    second = {x[1], y[1]};
}
#endif
} // namespace dsp_core::audio_pipeline
