#include "Rotate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "Dispatch.h"

#if VQ_X86_KERNELS
#include <immintrin.h>
#endif

namespace vq {

// The corner arithmetic, the sample positions and the blend are all defined on the
// x87 extended format; results would drift in their last bit on anything narrower.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the 80-bit extended format with a 64-bit significand");

namespace {

void CheckRowArguments(const Image& src, const Image& dst, const RotationGeometry& g, int y) {
    if (&src == &dst)
        throw std::invalid_argument("rotation source and destination are the same picture");
    if (g.newWidth < 0 || g.newHeight < 0 || !std::isfinite(g.angle))
        throw std::invalid_argument("invalid rotation geometry");
    // A turn that leaves no area (a picture one line high turned by 0, say) has an
    // empty destination; its rows hold nothing to write.
    const bool noArea = g.newWidth == 0 || g.newHeight == 0;
    if (noArea ? !dst.empty() : dst.width() != g.newWidth || dst.height() != g.newHeight)
        throw std::invalid_argument("rotation destination does not have the turned size");
    if (y < 0 || y >= g.newHeight)
        throw std::invalid_argument("rotation row outside the destination");
    // The source coordinates u = x + minX and v = y + minY must stay inside int.
    if (std::abs(static_cast<long long>(g.minX)) > kMaxRotationSide * 2LL ||
        std::abs(static_cast<long long>(g.minY)) > kMaxRotationSide * 2LL ||
        g.newWidth > kMaxRotationSide * 2 || g.newHeight > kMaxRotationSide * 2)
        throw std::invalid_argument("invalid rotation geometry");
}

// One channel of the blend exactly as the program defines it: 1 - fx and 1 - fy,
// every product and sum in extended precision, left to right, and the result cut
// toward zero (it is never negative). Samples that fall just short of a whole source
// position therefore come out one level below the pixel they nearly hit.
inline int BlendExtended(double fx, double fy, int p00, int p10, int p01, int p11) {
    const long double ax = 1.0L - fx;
    const long double ay = 1.0L - fy;
    const long double top = ax * p00 + static_cast<long double>(fx) * p10;
    const long double bottom = ax * p01 + static_cast<long double>(fx) * p11;
    return static_cast<int>(top * ay + bottom * fy);
}

// u x cos t and u x sin t for every destination column, rounded to extended precision
// exactly as the straightforward form rounds them, each held as a pair of doubles whose
// sum is that extended value exactly (the low slice has at most 11 significant bits).
struct ColumnTerm {
    double cosHi, cosLo, sinHi, sinLo;
};

struct ColumnTable {
    std::uint64_t angleBits = 0;
    int minX = 0;
    int width = -1;
    double c = 0, s = 0;
    std::vector<ColumnTerm> terms;
    // The high slices again, side by side for whole-vector loads, and their largest
    // magnitude.
    std::vector<double> cosHi, sinHi;
    double largest = 0;

    bool matches(const RotationGeometry& g) const {
        std::uint64_t bits;
        std::memcpy(&bits, &g.angle, sizeof bits);
        return width == g.newWidth && minX == g.minX && angleBits == bits;
    }

    void build(const RotationGeometry& g) {
        std::memcpy(&angleBits, &g.angle, sizeof angleBits);
        c = std::cos(g.angle);
        s = std::sin(g.angle);
        terms.resize(static_cast<std::size_t>(g.newWidth));
        cosHi.resize(static_cast<std::size_t>(g.newWidth));
        sinHi.resize(static_cast<std::size_t>(g.newWidth));
        largest = 0;
        for (int x = 0; x < g.newWidth; ++x) {
            const long double u = static_cast<long double>(x + g.minX);
            const long double uc = u * c;
            const long double us = u * s;
            ColumnTerm& t = terms[static_cast<std::size_t>(x)];
            t.cosHi = static_cast<double>(uc);
            t.cosLo = static_cast<double>(uc - t.cosHi);
            t.sinHi = static_cast<double>(us);
            t.sinLo = static_cast<double>(us - t.sinHi);
            cosHi[static_cast<std::size_t>(x)] = t.cosHi;
            sinHi[static_cast<std::size_t>(x)] = t.sinHi;
            largest = std::max({largest, std::fabs(t.cosHi), std::fabs(t.sinHi)});
        }
        minX = g.minX;
        width = g.newWidth;
    }
};

// Per thread, so that each thread of a turn builds the table once per turn rather than
// once per chunk of rows, and neither waits for the other.
const ColumnTable& TableFor(const RotationGeometry& g) {
    thread_local ColumnTable table;
    if (!table.matches(g)) table.build(g);
    return table;
}

// How far a double-precision blend can stray from the exact bilinear value, and the
// extended-precision one from the exact value.
//
// Taking any corner q00 as the base, at distances gx, gy in [0, 1] from it, the
// blend is
//   V = q00 + gx d10 + gy (d01 + gx d11),  d10 = q10 - q00, d01 = q01 - q00,
//   d11 = q11 - q10 - q01 + q00,
// computed as t1 = gx d10, t2 = gx d11, t3 = d01 + t2, t4 = gy t3, w = t1 + t4, each
// rounded to double (unit roundoff u = 2^-53; gx, gy may carry one rounding of their
// own). Following the roundings through gives
//   |w - (V - q00)| <= u (2|t1| + 2 gy |t2| + 3|t4| + |w|) (1 + 4u).
// With |d10|, |d01| <= 255 and |d11| <= 510 that is at most 4080 u (1 + 4u) < 2^-40.9.
// The extended-precision form is a sum of products of non-negative values at most six
// roundings deep, so it lies within 6.01 x 256 x 2^-64 < 2^-52 of V.
// Whenever q00 + w is farther than the sum of the two bounds from every integer, the
// extended value truncates to the same integer as q00 + w.
constexpr double kFixedBound = 0x1p-40;
constexpr double kExtendedBound = 0x1p-52;
// 8u per term: covers the factors 2 and 3 above, the (1 + 4u) and the rounding of the
// bound's own sum.
constexpr double kRelativeBound = 0x1p-50;

constexpr double kNearAxis = 1e-5;
constexpr int kStripWidth = 256;

inline bool FloorIfClear(double w, double bound, int& n) {
    int f = static_cast<int>(w);
    if (w < f) --f;
    if (w - f > bound && (f + 1) - w > bound) {
        n = f;
        return true;
    }
    return false;
}

inline void PutWhite(std::uint8_t* d) { d[0] = d[1] = d[2] = 255; }

// One sample: the two source rows at x0 (a: row y0, b: row y0 + 1) and the fractions.
// `interior` is x0 > 0 && y0 > 0: sx and sy are then at least 1, so fx and fy are
// whole multiples of 2^-52.
struct Sample {
    const std::uint8_t* a;
    const std::uint8_t* b;
    double fx, fy;
    bool interior;
};

// Cases where the extended form is exact, decided in integers. With fx = kx 2^-52 and
// fy = ky 2^-52, 1 - fx and every product p (1 - fx), p fx fit in 64 bits and each row
// sum R 2^-52 (R < 2^60) is exact. If fy = 0 the value is the upper row sum; if both row
// sums are whole numbers T and B, the products T (1 - fy), B fy and their sum are exact
// too, giving T + ky (B - T) 2^-52. Four equal values are the commonest such case.
inline bool ExactInterior(const Sample& s, int p00, int p10, int p01, int p11, int& out) {
    constexpr std::int64_t kOne = std::int64_t{1} << 52;
    const auto kx = static_cast<std::int64_t>(s.fx * 0x1p52);
    const auto ky = static_cast<std::int64_t>(s.fy * 0x1p52);
    const std::int64_t top = p00 * kOne + kx * (p10 - p00);
    if (ky == 0) {
        out = static_cast<int>(top >> 52);
        return true;
    }
    const std::int64_t bottom = p01 * kOne + kx * (p11 - p01);
    if ((top & (kOne - 1)) != 0 || (bottom & (kOne - 1)) != 0) return false;
    const std::int64_t t = top >> 52;
    const std::int64_t b = bottom >> 52;
    out = static_cast<int>(t + ((ky * (b - t)) >> 52));
    return true;
}

// Channel ch of a sample, by the cheapest form that provably gives the extended result.
int ResolveChannel(const Sample& s, int ch) {
    const int p00 = s.a[ch], p10 = s.a[3 + ch], p01 = s.b[ch], p11 = s.b[3 + ch];
    if (s.fx == 0 && s.fy == 0) return p00;
    int n;
    {
        const int d10 = p10 - p00;
        const int d01 = p01 - p00;
        const int d11 = p11 - p01 - d10;
        const double w = s.fx * d10 + s.fy * (d01 + s.fx * d11);
        if (FloorIfClear(w, kFixedBound, n)) return p00 + n;
    }
    int exact;
    if (s.interior && ExactInterior(s, p00, p10, p01, p11, exact)) return exact;
    // Close to a whole number. Measured from the nearest corner the terms shrink with
    // the distances, and so does the bound: samples a hair's breadth from a source
    // pixel, as quarter and half turns produce, are settled here.
    const bool flipX = s.fx > 0.5;
    const bool flipY = s.fy > 0.5;
    const double gx = flipX ? 1.0 - s.fx : s.fx;
    const double gy = flipY ? 1.0 - s.fy : s.fy;
    const int q00 = flipY ? (flipX ? p11 : p01) : (flipX ? p10 : p00);
    const int q10 = flipY ? (flipX ? p01 : p11) : (flipX ? p00 : p10);
    const int q01 = flipY ? (flipX ? p10 : p00) : (flipX ? p11 : p01);
    const int q11 = flipY ? (flipX ? p00 : p10) : (flipX ? p01 : p11);
    const int d10 = q10 - q00;
    const int d01 = q01 - q00;
    const int d11 = q11 - q01 - d10;
    const double t1 = gx * d10;
    const double t2 = gx * d11;
    const double t3 = d01 + t2;
    const double t4 = gy * t3;
    const double w = t1 + t4;
    const double bound =
        kRelativeBound * (std::fabs(t1) + gy * std::fabs(t2) + std::fabs(t4) + std::fabs(w)) +
        kExtendedBound;
    if (FloorIfClear(w, bound, n)) return q00 + n;
    return BlendExtended(s.fx, s.fy, p00, p10, p01, p11);
}

void ResolvePixel(const Sample& s, std::uint8_t* d) {
    for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<std::uint8_t>(ResolveChannel(s, ch));
}

// Where the samples of one destination row fall.
//
// Exactly, as the straightforward form rounds them: the pair of a column term rebuilds
// u cos t (or u sin t) exactly in extended precision, and the one extended-precision
// sum and the rounding to double follow.
//
// Approximately, in double precision alone: sx' = cosHi - vs rounded, sy' = sinHi + vc
// rounded (vs and vc rounded to double first). Each dropped low slice is at most half
// an ulp of its high slice, and the straightforward value is within an ulp of the exact
// difference, so |sx' - sx| and |sy' - sy| stay below 2^-50 (largest + |vs| + |vc|);
// `slack` is four times that. A sample whose approximate position lies farther than the
// slack from every whole number and from the picture's edges falls in the same source
// pixel as the exact one, at fractions within the slack of the exact fractions.
struct RowPositions {
    const ColumnTable* table;
    long double vs, vc;
    double vsHi, vcHi;
    double slack;
};

RowPositions PositionsOfRow(const ColumnTable& table, const RotationGeometry& g, int y) {
    RowPositions p;
    p.table = &table;
    const int v = y + g.minY;
    p.vs = static_cast<long double>(v) * table.s;
    p.vc = static_cast<long double>(v) * table.c;
    p.vsHi = static_cast<double>(p.vs);
    p.vcHi = static_cast<double>(p.vc);
    p.slack = 0x1p-48 * (table.largest + std::fabs(p.vsHi) + std::fabs(p.vcHi));
    return p;
}

void ExactPositions(const RowPositions& p, int xBegin, int xEnd, double* sxs, double* sys) {
    const ColumnTerm* terms = p.table->terms.data();
    for (int x = xBegin; x < xEnd; ++x) {
        const ColumnTerm& t = terms[x];
        sxs[x] = static_cast<double>((static_cast<long double>(t.cosHi) + t.cosLo) - p.vs);
        sys[x] = static_cast<double>((static_cast<long double>(t.sinHi) + t.sinLo) + p.vc);
    }
}

// What every form of the row loop shares: the source and where the samples fall.
struct SourceView {
    const std::uint8_t* data;
    std::size_t stride;
    double wLimit, hLimit;  // W - 1 and H - 1
    // Turns within a hair of a multiple of a quarter turn put nearly every sample a
    // hair's breadth from a whole position, where only double precision can decide.
    bool nearAxis;
};

// The vector loop addresses the source with 32-bit offsets.
inline bool FitsVectorOffsets(const Image& src) {
    return src.byteSize() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 8;
}

// Returns false for a destination pixel that no sample covers.
inline bool Locate(const SourceView& v, double sx, double sy, Sample& s) {
    // Strict upper bounds: the last column and row only ever serve as the right and
    // lower neighbours of a sample.
    if (sx < 0 || sy < 0 || sx >= v.wLimit || sy >= v.hLimit) return false;
    const int x0 = static_cast<int>(sx);
    const int y0 = static_cast<int>(sy);
    // Exact: sx and x0 share every bit above the fraction.
    s.fx = sx - x0;
    s.fy = sy - y0;
    s.a = v.data + v.stride * static_cast<std::size_t>(y0) + 3 * static_cast<std::size_t>(x0);
    s.b = s.a + v.stride;
    s.interior = x0 > 0 && y0 > 0;
    return true;
}

void PixelsAt(const SourceView& v, std::uint8_t* out, const double* sxs, const double* sys,
              int xBegin, int xEnd) {
    for (int x = xBegin; x < xEnd; ++x) {
        std::uint8_t* d = out + 3 * static_cast<std::size_t>(x);
        Sample s;
        if (!Locate(v, sxs[x], sys[x], s)) {
            PutWhite(d);
            continue;
        }
        ResolvePixel(s, d);
    }
}

// The row loops: destination pixels [xBegin, xEnd) of one row; sxs and sys are scratch
// of the row's width.
void PixelsPortable(const SourceView& v, const RowPositions& p, std::uint8_t* out, double* sxs,
                    double* sys, int xBegin, int xEnd) {
    ExactPositions(p, xBegin, xEnd, sxs, sys);
    PixelsAt(v, out, sxs, sys, xBegin, xEnd);
}

#if VQ_X86_KERNELS

#define VQ_AVX2 VQ_TARGET_AVX2

// Constants of the vector loops, built once per call.
struct VectorConstants {
    __m256d zero, half, threshold, signBit, wLimit, hLimit;
    __m128i stride, three, laneBit, interleave, spread;
    __m128i pickA[3], pickB[3];
};

VQ_AVX2 inline VectorConstants MakeVectorConstants(const SourceView& v) {
    VectorConstants k;
    k.zero = _mm256_setzero_pd();
    k.half = _mm256_set1_pd(0.5);
    // |frac - 1/2| < 1/2 - bound, with frac = w - floor(w), holds only when frac is
    // farther than the bound from both 0 and 1; every rounding on the way is monotone
    // and the threshold is exact, so no rounding can let a closer value through.
    k.threshold = _mm256_set1_pd(0.5 - kFixedBound);
    k.signBit = _mm256_set1_pd(-0.0);
    k.wLimit = _mm256_set1_pd(v.wLimit);
    k.hLimit = _mm256_set1_pd(v.hLimit);
    k.stride = _mm_set1_epi32(static_cast<int>(v.stride));
    k.three = _mm_set1_epi32(3);
    k.laneBit = _mm_setr_epi32(1, 2, 4, 8);
    // B0 B1 B2 B3 G0 G1 G2 G3 R0 R1 R2 R3 -> B0 G0 R0 B1 G1 R1 ...
    k.interleave = _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1);
    // Lane masks (one int per lane) -> byte masks over each lane's three bytes.
    k.spread = _mm_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1);
    // Channel ch of both pixels of a source row, for two samples of eight bytes each:
    // dwords (sample 0 left, sample 1 left, sample 0 right, sample 1 right). Row y0 is
    // read from pixel x0, row y0 + 1 from two bytes earlier.
    for (int ch = 0; ch < 3; ++ch) {
        const auto a = static_cast<char>(ch);
        const auto b = static_cast<char>(ch + 2);
        k.pickA[ch] = _mm_setr_epi8(a, -1, -1, -1, static_cast<char>(a + 8), -1, -1, -1,
                                    static_cast<char>(a + 3), -1, -1, -1, static_cast<char>(a + 11),
                                    -1, -1, -1);
        k.pickB[ch] = _mm_setr_epi8(b, -1, -1, -1, static_cast<char>(b + 8), -1, -1, -1,
                                    static_cast<char>(b + 3), -1, -1, -1, static_cast<char>(b + 11),
                                    -1, -1, -1);
    }
    return k;
}

// Where four samples fall: lane masks of covered samples, the source offsets of their
// upper-left pixels, the fractions, and eight bytes of each of the two source rows
// (row y0 from pixel x0: x0 and x0 + 1 and two bytes of whatever follows, which row
// y0 + 1 guarantees exists; row y0 + 1 from two bytes before pixel x0, so never past
// the end). Uncovered lanes read pixel (0, 0) and its neighbours, which exist whenever
// any lane is covered.
struct Quad {
    int insideBits;
    __m128i interior;  // whole-int lane masks
    __m256d fx, fy;
    std::uint64_t ra[4], rb[4];
};

VQ_AVX2 inline bool LocateQuad(const VectorConstants& k, const SourceView& v, const double* sxs,
                               const double* sys, Quad& q) {
    __m256d sx = _mm256_loadu_pd(sxs);
    __m256d sy = _mm256_loadu_pd(sys);
    const __m256d inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(sx, k.zero, _CMP_GE_OQ), _mm256_cmp_pd(sy, k.zero, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(sx, k.wLimit, _CMP_LT_OQ),
                      _mm256_cmp_pd(sy, k.hLimit, _CMP_LT_OQ)));
    q.insideBits = _mm256_movemask_pd(inside);
    if (q.insideBits == 0) return false;
    sx = _mm256_and_pd(sx, inside);
    sy = _mm256_and_pd(sy, inside);
    const __m128i x0 = _mm256_cvttpd_epi32(sx);
    const __m128i y0 = _mm256_cvttpd_epi32(sy);
    q.fx = _mm256_sub_pd(sx, _mm256_cvtepi32_pd(x0));
    q.fy = _mm256_sub_pd(sy, _mm256_cvtepi32_pd(y0));
    const __m128i izero = _mm_setzero_si128();
    q.interior = _mm_and_si128(_mm_cmpgt_epi32(x0, izero), _mm_cmpgt_epi32(y0, izero));
    const __m128i offset =
        _mm_add_epi32(_mm_mullo_epi32(y0, k.stride), _mm_mullo_epi32(x0, k.three));
    alignas(16) std::int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), offset);
    for (int i = 0; i < 4; ++i) {
        std::memcpy(&q.ra[i], v.data + at[i], 8);
        std::memcpy(&q.rb[i], v.data + at[i] + (v.stride - 2), 8);
    }
    return true;
}

// Lane masks (bit i for lane i) -> whole-int masks.
VQ_AVX2 inline __m128i LaneMask(const VectorConstants& k, int bits) {
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), k.laneBit), k.laneBit);
}

// Three int channels of four pixels -> twelve bytes, uncovered lanes white.
VQ_AVX2 inline void StoreQuad(const VectorConstants& k, const __m128i* result, int insideBits,
                              std::uint8_t* d) {
    const __m128i words = _mm_packus_epi32(result[0], result[1]);
    const __m128i bytes = _mm_shuffle_epi8(
        _mm_packus_epi16(words, _mm_packus_epi32(result[2], result[2])), k.interleave);
    const __m128i keep = _mm_shuffle_epi8(LaneMask(k, insideBits), k.spread);
    const __m128i pixels = _mm_or_si128(bytes, _mm_andnot_si128(keep, _mm_set1_epi8(-1)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), pixels);
    const int last = _mm_cvtsi128_si32(_mm_srli_si128(pixels, 8));
    std::memcpy(d + 8, &last, 4);
}

// Four destination pixels with ResolveChannel's first step in double precision for
// every lane and channel, together with its exact cases of four equal values away from
// the first source row and column and of a sample on a whole position. Lanes left open
// go through ResolvePixel.
VQ_AVX2 void QuadInDoubles(const VectorConstants& k, const SourceView& v, const double* sxs,
                           const double* sys, std::uint8_t* d) {
    Quad q;
    if (!LocateQuad(k, v, sxs, sys, q)) {
        std::memset(d, 255, 12);
        return;
    }
    const __m128i a01 =
        _mm_set_epi64x(static_cast<long long>(q.ra[1]), static_cast<long long>(q.ra[0]));
    const __m128i a23 =
        _mm_set_epi64x(static_cast<long long>(q.ra[3]), static_cast<long long>(q.ra[2]));
    const __m128i b01 =
        _mm_set_epi64x(static_cast<long long>(q.rb[1]), static_cast<long long>(q.rb[0]));
    const __m128i b23 =
        _mm_set_epi64x(static_cast<long long>(q.rb[3]), static_cast<long long>(q.rb[2]));
    const __m128i izero = _mm_setzero_si128();
    const int cornerBits = _mm256_movemask_pd(_mm256_and_pd(
        _mm256_cmp_pd(q.fx, k.zero, _CMP_EQ_OQ), _mm256_cmp_pd(q.fy, k.zero, _CMP_EQ_OQ)));
    int decided = 0xF;
    __m128i result[3];
    for (int ch = 0; ch < 3; ++ch) {
        const __m128i a0 = _mm_shuffle_epi8(a01, k.pickA[ch]);
        const __m128i a1 = _mm_shuffle_epi8(a23, k.pickA[ch]);
        const __m128i b0 = _mm_shuffle_epi8(b01, k.pickB[ch]);
        const __m128i b1 = _mm_shuffle_epi8(b23, k.pickB[ch]);
        const __m128i c00 = _mm_unpacklo_epi64(a0, a1);
        const __m128i c10 = _mm_unpackhi_epi64(a0, a1);
        const __m128i c01 = _mm_unpacklo_epi64(b0, b1);
        const __m128i c11 = _mm_unpackhi_epi64(b0, b1);
        const __m128i e10 = _mm_sub_epi32(c10, c00);
        const __m128i e01 = _mm_sub_epi32(c01, c00);
        const __m128i e11 = _mm_sub_epi32(_mm_sub_epi32(c11, c01), e10);
        const __m256d w = _mm256_add_pd(
            _mm256_mul_pd(q.fx, _mm256_cvtepi32_pd(e10)),
            _mm256_mul_pd(q.fy, _mm256_add_pd(_mm256_cvtepi32_pd(e01),
                                              _mm256_mul_pd(q.fx, _mm256_cvtepi32_pd(e11)))));
        const __m256d f = _mm256_floor_pd(w);
        const __m256d deviation =
            _mm256_andnot_pd(k.signBit, _mm256_sub_pd(_mm256_sub_pd(w, f), k.half));
        const int clearBits = _mm256_movemask_pd(_mm256_cmp_pd(deviation, k.threshold, _CMP_LT_OQ));
        const __m128i flat = _mm_cmpeq_epi32(_mm_or_si128(_mm_or_si128(e10, e01), e11), izero);
        const int flatBits = _mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(flat, q.interior)));
        decided &= clearBits | flatBits | cornerBits;
        result[ch] = _mm_add_epi32(c00, _mm256_cvttpd_epi32(f));
    }
    StoreQuad(k, result, q.insideBits, d);
    const int open = q.insideBits & ~decided;
    if (open != 0) {
        for (int lane = 0; lane < 4; ++lane) {
            if ((open >> lane & 1) == 0) continue;
            Sample s;
            if (Locate(v, sxs[lane], sys[lane], s)) ResolvePixel(s, d + 3 * lane);
        }
    }
}

// The same first step in single precision, eight pixels at a time. With u = 2^-24 the
// bound above becomes u (2|t1| + 2|t2| + 3|t4| + |w|)(1 + 6u) <= 4080 u (1 + 6u) < 2^-11.99,
// the one extra rounding each of fx and fy to single precision included (an fx or fy
// that underflows is off by less than 2^-149, far below it). The bound used, 2^-11,
// leaves room for the extended form's own 2^-52. A blend that close to a whole number is
// handed to QuadInDoubles; whatever this step settles agrees with the extended form.
// The step works on the approximate positions (RowPositions): a blend moves by at most
// 255 per unit of either fraction, so fractions within kMaxSlack of the exact ones add
// less than 2^-21, which the bound's room above 2^-11.99 absorbs.
constexpr float kSingleBound = 0x1p-11f;

// Two quads' lanes (pixels 0..3 and 4..7) in the order the row vectors below hold
// their samples: 0, 1, 4, 5 | 2, 3, 6, 7.
VQ_AVX2 inline __m256 InLaneOrder(__m128 lo, __m128 hi) {
    const __m128d l = _mm_castps_pd(lo), h = _mm_castps_pd(hi);
    return _mm256_set_m128(_mm_castpd_ps(_mm_unpackhi_pd(l, h)),
                           _mm_castpd_ps(_mm_unpacklo_pd(l, h)));
}

// Beyond this slack (pictures far larger than any that opens) the approximate positions
// are not used: the float step's margin below leaves room for a slack of 2^-30, whose
// effect on a blend is at most 255 (2^-30 + 2^-30) < 2^-21.
constexpr double kMaxSlack = 0x1p-30;

// Lanes whose approximate position settles coverage, source pixel and, to within the
// slack, the fractions (bit i for lane i); `inside` gets the covered ones among them.
VQ_AVX2 inline int SettledLanes(const SourceView& v, double slack, const double* sxs,
                                const double* sys, int& inside) {
    const __m256d sx = _mm256_loadu_pd(sxs), sy = _mm256_loadu_pd(sys);
    const __m256d lo = _mm256_set1_pd(slack), hi = _mm256_set1_pd(1.0 - slack);
    const __m256d negative = _mm256_set1_pd(-slack);
    const __m256d fx = _mm256_sub_pd(sx, _mm256_floor_pd(sx));
    const __m256d fy = _mm256_sub_pd(sy, _mm256_floor_pd(sy));
    const __m256d clearX =
        _mm256_and_pd(_mm256_cmp_pd(fx, lo, _CMP_GT_OQ), _mm256_cmp_pd(fx, hi, _CMP_LT_OQ));
    const __m256d clearY =
        _mm256_and_pd(_mm256_cmp_pd(fy, lo, _CMP_GT_OQ), _mm256_cmp_pd(fy, hi, _CMP_LT_OQ));
    // Strictly inside, by more than the slack: the limits are whole numbers, so a clear
    // fraction below them keeps its distance.
    const __m256d in = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(sx, lo, _CMP_GT_OQ), _mm256_cmp_pd(sy, lo, _CMP_GT_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(sx, _mm256_set1_pd(v.wLimit), _CMP_LT_OQ),
                      _mm256_cmp_pd(sy, _mm256_set1_pd(v.hLimit), _CMP_LT_OQ)));
    const __m256d out =
        _mm256_or_pd(_mm256_or_pd(_mm256_cmp_pd(sx, negative, _CMP_LT_OQ),
                                  _mm256_cmp_pd(sy, negative, _CMP_LT_OQ)),
                     _mm256_or_pd(_mm256_cmp_pd(sx, _mm256_set1_pd(v.wLimit + slack), _CMP_GE_OQ),
                                  _mm256_cmp_pd(sy, _mm256_set1_pd(v.hLimit + slack), _CMP_GE_OQ)));
    const __m256d settledIn = _mm256_and_pd(in, _mm256_and_pd(clearX, clearY));
    inside = _mm256_movemask_pd(settledIn);
    return _mm256_movemask_pd(_mm256_or_pd(settledIn, out));
}

// Four pixels from their exact positions.
VQ_AVX2 inline void ExactQuad(const VectorConstants& k, const SourceView& v, const RowPositions& p,
                              double* sxs, double* sys, int x, std::uint8_t* out) {
    ExactPositions(p, x, x + 4, sxs, sys);
    QuadInDoubles(k, v, sxs + x, sys + x, out + 3 * static_cast<std::size_t>(x));
}

VQ_AVX2 void PixelsAvx2(const SourceView& v, const RowPositions& p, std::uint8_t* out, double* sxs,
                        double* sys, int xBegin, int xEnd) {
    const VectorConstants k = MakeVectorConstants(v);
    const bool approximate = !v.nearAxis && p.slack <= kMaxSlack;
    if (approximate) {
        const double* cosHi = p.table->cosHi.data();
        const double* sinHi = p.table->sinHi.data();
        for (int x = xBegin; x < xEnd; ++x) {
            sxs[x] = cosHi[x] - p.vsHi;
            sys[x] = sinHi[x] + p.vcHi;
        }
    }
    const __m256 halfF = _mm256_set1_ps(0.5f);
    const __m256 thresholdF = _mm256_set1_ps(0.5f - kSingleBound);
    const __m256 signF = _mm256_set1_ps(-0.0f);
    const __m256i izero = _mm256_setzero_si256();
    const __m256i white = _mm256_set1_epi32(255);
    const __m256i laneBit8 = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    // Per 128-bit half: twelve interleaved bytes of four pixels at the bottom.
    const __m256i interleave8 = _mm256_broadcastsi128_si256(k.interleave);
    // The twelve bytes of each half next to each other.
    const __m256i compact = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);

    int x = xBegin;
    for (; x + 8 <= xEnd && approximate; x += 8) {
        std::uint8_t* d = out + 3 * static_cast<std::size_t>(x);
        int insideLo, insideHi;
        const int settled = SettledLanes(v, p.slack, sxs + x, sys + x, insideLo) |
                            SettledLanes(v, p.slack, sxs + x + 4, sys + x + 4, insideHi) << 4;
        const int allInside = insideLo | insideHi << 4;
        if (settled == 0xFF && allInside == 0) {
            std::memset(d, 255, 24);
            continue;
        }
        if (settled != 0xFF || allInside != 0xFF) {
            // An edge of the turned picture, or a sample within the slack of a whole
            // position: too rare to be worth a form of its own.
            ExactQuad(k, v, p, sxs, sys, x, out);
            ExactQuad(k, v, p, sxs, sys, x + 4, out);
            continue;
        }
        // Every lane is covered, so both quads locate their samples.
        Quad lo, hi;
        if (!LocateQuad(k, v, sxs + x, sys + x, lo) ||
            !LocateQuad(k, v, sxs + x + 4, sys + x + 4, hi))
            continue;
        // Lanes in the order of pixels 0, 1, 4, 5 | 2, 3, 6, 7: each 128-bit half of a
        // row vector holds two samples of eight bytes.
        const __m256i a0 =
            _mm256_setr_epi64x(static_cast<long long>(lo.ra[0]), static_cast<long long>(lo.ra[1]),
                               static_cast<long long>(lo.ra[2]), static_cast<long long>(lo.ra[3]));
        const __m256i a1 =
            _mm256_setr_epi64x(static_cast<long long>(hi.ra[0]), static_cast<long long>(hi.ra[1]),
                               static_cast<long long>(hi.ra[2]), static_cast<long long>(hi.ra[3]));
        const __m256i b0 =
            _mm256_setr_epi64x(static_cast<long long>(lo.rb[0]), static_cast<long long>(lo.rb[1]),
                               static_cast<long long>(lo.rb[2]), static_cast<long long>(lo.rb[3]));
        const __m256i b1 =
            _mm256_setr_epi64x(static_cast<long long>(hi.rb[0]), static_cast<long long>(hi.rb[1]),
                               static_cast<long long>(hi.rb[2]), static_cast<long long>(hi.rb[3]));
        const __m256 fx = InLaneOrder(_mm256_cvtpd_ps(lo.fx), _mm256_cvtpd_ps(hi.fx));
        const __m256 fy = InLaneOrder(_mm256_cvtpd_ps(lo.fy), _mm256_cvtpd_ps(hi.fy));
        const __m256i interior = _mm256_castps_si256(
            InLaneOrder(_mm_castsi128_ps(lo.interior), _mm_castsi128_ps(hi.interior)));

        int decided = 0xFF;
        __m256i result[3];
        for (int ch = 0; ch < 3; ++ch) {
            const __m256i pa = _mm256_broadcastsi128_si256(k.pickA[ch]);
            const __m256i pb = _mm256_broadcastsi128_si256(k.pickB[ch]);
            const __m256i xa0 = _mm256_shuffle_epi8(a0, pa);
            const __m256i xa1 = _mm256_shuffle_epi8(a1, pa);
            const __m256i xb0 = _mm256_shuffle_epi8(b0, pb);
            const __m256i xb1 = _mm256_shuffle_epi8(b1, pb);
            const __m256i c00 = _mm256_unpacklo_epi64(xa0, xa1);
            const __m256i c10 = _mm256_unpackhi_epi64(xa0, xa1);
            const __m256i c01 = _mm256_unpacklo_epi64(xb0, xb1);
            const __m256i c11 = _mm256_unpackhi_epi64(xb0, xb1);
            const __m256i e10 = _mm256_sub_epi32(c10, c00);
            const __m256i e01 = _mm256_sub_epi32(c01, c00);
            const __m256i e11 = _mm256_sub_epi32(_mm256_sub_epi32(c11, c01), e10);
            const __m256 w = _mm256_add_ps(
                _mm256_mul_ps(fx, _mm256_cvtepi32_ps(e10)),
                _mm256_mul_ps(fy, _mm256_add_ps(_mm256_cvtepi32_ps(e01),
                                                _mm256_mul_ps(fx, _mm256_cvtepi32_ps(e11)))));
            const __m256 f = _mm256_floor_ps(w);
            const __m256 deviation =
                _mm256_andnot_ps(signF, _mm256_sub_ps(_mm256_sub_ps(w, f), halfF));
            const int clearBits =
                _mm256_movemask_ps(_mm256_cmp_ps(deviation, thresholdF, _CMP_LT_OQ));
            const __m256i flat =
                _mm256_cmpeq_epi32(_mm256_or_si256(_mm256_or_si256(e10, e01), e11), izero);
            const int flatBits =
                _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(flat, interior)));
            decided &= clearBits | flatBits;
            // Back to pixel order 0..3 | 4..7.
            result[ch] =
                _mm256_permute4x64_epi64(_mm256_add_epi32(c00, _mm256_cvttps_epi32(f)), 0xD8);
        }

        const int inside = lo.insideBits | hi.insideBits << 4;
        const __m256i outside = _mm256_andnot_si256(
            _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(inside), laneBit8), laneBit8),
            white);
        for (__m256i& r : result) r = _mm256_or_si256(r, outside);
        const __m256i words = _mm256_packus_epi32(result[0], result[1]);
        const __m256i bytes = _mm256_shuffle_epi8(
            _mm256_packus_epi16(words, _mm256_packus_epi32(result[2], result[2])), interleave8);
        const __m256i packed = _mm256_permutevar8x32_epi32(bytes, compact);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_extracti128_si256(packed, 1));

        const int openOrdered = ~decided & 0xFF;
        if (openOrdered != 0) {
            // Lane order 0, 1, 4, 5, 2, 3, 6, 7 back to pixels.
            const int open = ((openOrdered & 3) | (openOrdered >> 4 & 3) << 2 |
                              (openOrdered >> 2 & 3) << 4 | (openOrdered >> 6 & 3) << 6) &
                             inside;
            if (open & 0x0F) ExactQuad(k, v, p, sxs, sys, x, out);
            if (open & 0xF0) ExactQuad(k, v, p, sxs, sys, x + 4, out);
        }
    }
    for (; x + 4 <= xEnd; x += 4) ExactQuad(k, v, p, sxs, sys, x, out);
    PixelsPortable(v, p, out, sxs, sys, x, xEnd);
}
#endif

// Destination pixels [xBegin, xEnd) of row y. sx and sy are scratch of the row's width.
void RotateSpan(const Image& src, Image& dst, const RotationGeometry& g, const ColumnTable& table,
                int y, int xBegin, int xEnd, double* sxs, double* sys) {
    const SourceView view{src.data(), src.stride(), static_cast<double>(src.width() - 1),
                          static_cast<double>(src.height() - 1),
                          std::fabs(table.c) < kNearAxis || std::fabs(table.s) < kNearAxis};
    const auto loop =
        FitsVectorOffsets(src) ? VQ_PICK_KERNEL(PixelsPortable, PixelsAvx2) : PixelsPortable;
    loop(view, PositionsOfRow(table, g, y), dst.row(y), sxs, sys, xBegin, xEnd);
}

struct Scratch {
    std::vector<double> sx, sy;
    void fit(int width) {
        if (sx.size() < static_cast<std::size_t>(width)) {
            sx.resize(static_cast<std::size_t>(width));
            sy.resize(static_cast<std::size_t>(width));
        }
    }
};

}  // namespace

RotationGeometry ComputeRotation(int width, int height, double angle) {
    if (width < 0 || height < 0 || width > kMaxRotationSide || height > kMaxRotationSide)
        throw std::invalid_argument("picture size outside the range a rotation accepts");
    if (!std::isfinite(angle)) throw std::invalid_argument("rotation angle is not finite");
    const double c = std::cos(-angle);
    const double s = std::sin(-angle);
    const int cx[4] = {0, 0, width, width};
    const int cy[4] = {0, height, height, 0};
    int tx[4], ty[4];
    for (int i = 0; i < 4; ++i) {
        const long double x = cx[i];
        const long double y = cy[i];
        // Cut toward zero straight from extended precision: -0.87 becomes 0, which is
        // why a turn loses one line on the side where the corners go negative.
        tx[i] = static_cast<int>(x * c - y * s);
        ty[i] = static_cast<int>(x * s + y * c);
    }
    int maxX = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        maxX = std::max(maxX, tx[i]);
        maxY = std::max(maxY, ty[i]);
    }
    int minX = maxX, minY = maxY;
    for (int i = 0; i < 4; ++i) {
        minX = std::min(minX, tx[i]);
        minY = std::min(minY, ty[i]);
    }
    RotationGeometry g;
    g.newWidth = maxX - minX;
    g.newHeight = maxY - minY;
    g.minX = minX;
    g.minY = minY;
    g.angle = angle;
    return g;
}

double RotateCommandAngle(int choice, bool clockwise, int degrees) {
    // The command's own pi; every size and pixel of a turn follows from this value.
    const double pi = 3.141592;
    const double sign = clockwise ? -1.0 : 1.0;
    switch (choice) {
        case 0:
            return sign * (pi * 0.5);
        case 1:
            return sign * pi;
        case 2:
            if (degrees < 0 || degrees > 180)
                throw std::invalid_argument("rotation angle outside 0..180 degrees");
            // P x s x pi first, then the scaling by 1/180, as the command forms it.
            return (degrees * sign * pi) * (1.0 / 180);
        default:
            throw std::invalid_argument("unknown rotation choice");
    }
}

void RotateRowReference(const Image& src, Image& dst, const RotationGeometry& g, int y) {
    CheckRowArguments(src, dst, g, y);
    if (dst.empty()) return;
    const double c = std::cos(g.angle);
    const double s = std::sin(g.angle);
    const int v = y + g.minY;
    std::uint8_t* out = dst.row(y);
    for (int x = 0; x < g.newWidth; ++x) {
        const int u = x + g.minX;
        std::uint8_t* d = out + 3 * static_cast<std::size_t>(x);
        // Mapped back into the source; the products and the sum are extended, the
        // stored position a double.
        const double sx =
            static_cast<double>(static_cast<long double>(u) * c - static_cast<long double>(v) * s);
        const double sy =
            static_cast<double>(static_cast<long double>(u) * s + static_cast<long double>(v) * c);
        // Strict upper bounds: the last column and row only ever serve as the right and
        // lower neighbours of a sample.
        if (sx < 0 || sy < 0 || sx >= src.width() - 1 || sy >= src.height() - 1) {
            PutWhite(d);
            continue;
        }
        const int x0 = static_cast<int>(sx);
        const int y0 = static_cast<int>(sy);
        const double fx = static_cast<double>(static_cast<long double>(sx) - x0);
        const double fy = static_cast<double>(static_cast<long double>(sy) - y0);
        const std::uint8_t* p0 = src.row(y0) + 3 * static_cast<std::size_t>(x0);
        const std::uint8_t* p1 = src.row(y0 + 1) + 3 * static_cast<std::size_t>(x0);
        for (int ch = 0; ch < 3; ++ch)
            d[ch] = static_cast<std::uint8_t>(
                BlendExtended(fx, fy, p0[ch], p0[3 + ch], p1[ch], p1[3 + ch]));
    }
}

void RotateRows(const Image& src, Image& dst, const RotationGeometry& g, int y0, int y1) {
    if (y0 >= y1) return;
    CheckRowArguments(src, dst, g, y0);
    CheckRowArguments(src, dst, g, y1 - 1);
    if (dst.empty()) return;
    const ColumnTable& table = TableFor(g);
    thread_local Scratch scratch;
    scratch.fit(g.newWidth);
    // Column strip by column strip across the rows: a steep turn walks one destination
    // row diagonally through thousands of source rows, more than the caches hold, while
    // a strip keeps the rows' source footprints overlapping.
    for (int x = 0; x < g.newWidth; x += kStripWidth) {
        const int xEnd = std::min(g.newWidth, x + kStripWidth);
        for (int y = y0; y < y1; ++y)
            RotateSpan(src, dst, g, table, y, x, xEnd, scratch.sx.data(), scratch.sy.data());
    }
}

}  // namespace vq
