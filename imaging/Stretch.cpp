#include "imaging/Stretch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vq {

namespace {

// The source pixels that one destination index covers, already cut to the picture.
// count 0 means the whole run lies outside the picture, which shows as white.
struct Span {
    int start = 0;
    int count = 0;
    bool operator==(const Span&) const = default;
};

// Destination index d of dstLen covers the source run [trunc(d * s / D),
// trunc((d + 1) * s / D)), at least one index long, shifted by origin. Products are
// formed in 64 bits: d * s reaches 2^62 for the widest ints, and the origin may sit
// anywhere in the int range.
Span SourceRun(std::int64_t d, std::int64_t origin, std::int64_t s, std::int64_t dstLen,
               std::int64_t limit) {
    const std::int64_t a = d * s / dstLen;
    const std::int64_t b = std::max(a + 1, (d + 1) * s / dstLen);
    const std::int64_t lo = std::max<std::int64_t>(origin + a, 0);
    const std::int64_t hi = std::min<std::int64_t>(origin + b, limit);
    if (lo >= hi) return {};
    return {static_cast<int>(lo), static_cast<int>(hi - lo)};
}

void MapAxis(int origin, int s, int dstLen, int limit, std::vector<Span>& out) {
    out.resize(static_cast<std::size_t>(dstLen));
    for (int d = 0; d < dstLen; ++d) out[static_cast<std::size_t>(d)] = SourceRun(d, origin, s, dstLen, limit);
}

inline void SetWhite(std::uint8_t* p, std::size_t bytes) { std::memset(p, 0xFF, bytes); }

inline std::uint32_t Load4(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void Store4(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

inline void Copy3(std::uint8_t* d, const std::uint8_t* s) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
}

void AndRows(std::uint8_t* __restrict acc, const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
             std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) acc[i] = static_cast<std::uint8_t>(a[i] & b[i]);
}

void AndInto(std::uint8_t* __restrict acc, const std::uint8_t* __restrict row, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) acc[i] = static_cast<std::uint8_t>(acc[i] & row[i]);
}

}  // namespace

void StretchAnd(const Image& src, int sx, int sy, int sw, int sh, Image& dst) {
    if (dst.empty()) return;
    if (sw <= 0 || sh <= 0 || src.empty()) {
        dst.fill(0xFF, 0xFF, 0xFF);
        return;
    }
    const int W = dst.width();
    const int H = dst.height();
    const std::size_t stride = dst.stride();

    std::vector<Span> cols;
    std::vector<Span> rows;
    MapAxis(sx, sw, W, src.width(), cols);
    MapAxis(sy, sh, H, src.height(), rows);

    // The mapping is monotonic, so the columns that see the picture form one run
    // [xa, xb) and everything left and right of it is white.
    int xa = 0;
    while (xa < W && cols[static_cast<std::size_t>(xa)].count == 0) ++xa;
    int xb = W;
    while (xb > xa && cols[static_cast<std::size_t>(xb - 1)].count == 0) --xb;
    if (xa == xb) {
        dst.fill(0xFF, 0xFF, 0xFF);
        return;
    }

    // Bytes of a source row that the visible columns read: [b0, b1).
    const std::size_t b0 = static_cast<std::size_t>(cols[static_cast<std::size_t>(xa)].start) * 3;
    const Span& last = cols[static_cast<std::size_t>(xb - 1)];
    const std::size_t b1 = static_cast<std::size_t>(last.start + last.count) * 3;
    const std::size_t spanBytes = b1 - b0;

    // Per visible column: offsets from b0 of the first and the last source pixel of its
    // box. A box of one or two pixels is the AND of its first and last pixel, which
    // covers every column when the picture is at most halved, as the zoom steps do.
    const std::size_t n = static_cast<std::size_t>(xb - xa);
    std::vector<std::size_t> first(n), lastOff(n), count(n);
    int widest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Span& c = cols[static_cast<std::size_t>(xa) + i];
        first[i] = static_cast<std::size_t>(c.start) * 3 - b0;
        lastOff[i] = first[i] + static_cast<std::size_t>(c.count - 1) * 3;
        count[i] = static_cast<std::size_t>(c.count);
        widest = std::max(widest, c.count);
    }
    // Pixels are moved as 4-byte words. A word read past a box's last pixel must stay
    // inside the span, and a word written spills one byte into the next destination
    // pixel, which is written after it; columns from 'tail' on, which read the span's
    // last pixel, and the run's last column go byte by byte.
    std::size_t tail = n - 1;
    while (tail > 0 && lastOff[tail - 1] + 3 == spanBytes) --tail;

    const bool oneToOne = sw == W;
    std::vector<std::uint8_t> andRow;
    const std::size_t leftBytes = static_cast<std::size_t>(xa) * 3;
    const std::size_t runBytes = n * 3;
    const std::size_t rightBytes = stride - leftBytes - runBytes;

    Span prev;
    bool havePrev = false;
    for (int y = 0; y < H; ++y) {
        std::uint8_t* d = dst.row(y);
        const Span r = rows[static_cast<std::size_t>(y)];
        if (r.count == 0) {
            SetWhite(d, stride);
            havePrev = false;
            continue;
        }
        // When enlarging, consecutive view rows show the same source row.
        if (havePrev && r == prev) {
            std::memcpy(d, d - stride, stride);
            continue;
        }
        prev = r;
        havePrev = true;

        // Two source rows into boxes of at most two columns, the coarsest zoom steps:
        // AND the four corners straight from the picture without a row buffer.
        if (r.count == 2 && widest == 2) {
            const std::uint8_t* s0 = src.row(r.start) + b0;
            const std::uint8_t* s1 = src.row(r.start + 1) + b0;
            SetWhite(d, leftBytes);
            SetWhite(d + leftBytes + runBytes, rightBytes);
            std::uint8_t* out = d + leftBytes;
            for (std::size_t i = 0; i < tail; ++i)
                Store4(out + 3 * i, Load4(s0 + first[i]) & Load4(s0 + lastOff[i]) & Load4(s1 + first[i]) &
                                        Load4(s1 + lastOff[i]));
            for (std::size_t i = tail; i < n; ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    out[3 * i + c] = static_cast<std::uint8_t>(s0[first[i] + c] & s0[lastOff[i] + c] &
                                                               s1[first[i] + c] & s1[lastOff[i] + c]);
            continue;
        }

        const std::uint8_t* s;
        if (r.count == 1) {
            s = src.row(r.start) + b0;
        } else {
            andRow.resize(spanBytes);
            AndRows(andRow.data(), src.row(r.start) + b0, src.row(r.start + 1) + b0, spanBytes);
            for (int k = 2; k < r.count; ++k) AndInto(andRow.data(), src.row(r.start + k) + b0, spanBytes);
            s = andRow.data();
        }

        SetWhite(d, leftBytes);
        SetWhite(d + leftBytes + runBytes, rightBytes);
        std::uint8_t* out = d + leftBytes;
        if (oneToOne) {
            std::memcpy(out, s, runBytes);
        } else if (widest == 1) {
            for (std::size_t i = 0; i < tail; ++i) Store4(out + 3 * i, Load4(s + first[i]));
            for (std::size_t i = tail; i < n; ++i) Copy3(out + 3 * i, s + first[i]);
        } else if (widest == 2) {
            for (std::size_t i = 0; i < tail; ++i) Store4(out + 3 * i, Load4(s + first[i]) & Load4(s + lastOff[i]));
            for (std::size_t i = tail; i < n; ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    out[3 * i + c] = static_cast<std::uint8_t>(s[first[i] + c] & s[lastOff[i] + c]);
        } else {
            for (std::size_t i = 0; i < tail; ++i) {
                const std::uint8_t* p = s + first[i];
                std::uint32_t v = Load4(p);
                for (std::size_t k = 1; k < count[i]; ++k) v &= Load4(p + 3 * k);
                Store4(out + 3 * i, v);
            }
            for (std::size_t i = tail; i < n; ++i) {
                const std::uint8_t* p = s + first[i];
                std::uint8_t px[3] = {p[0], p[1], p[2]};
                for (std::size_t k = 1; k < count[i]; ++k)
                    for (std::size_t c = 0; c < 3; ++c) px[c] = static_cast<std::uint8_t>(px[c] & p[3 * k + c]);
                Copy3(out + 3 * i, px);
            }
        }
    }
}

void StretchAndReference(const Image& src, int sx, int sy, int sw, int sh, Image& dst) {
    if (dst.empty()) return;
    dst.fill(0xFF, 0xFF, 0xFF);
    if (sw <= 0 || sh <= 0 || src.empty()) return;
    const std::int64_t W = dst.width();
    const std::int64_t H = dst.height();
    for (std::int64_t y = 0; y < H; ++y) {
        const std::int64_t ya = y * sh / H;
        const std::int64_t yb = std::max(ya + 1, (y + 1) * sh / H);
        for (std::int64_t x = 0; x < W; ++x) {
            const std::int64_t xa = x * sw / W;
            const std::int64_t xb = std::max(xa + 1, (x + 1) * sw / W);
            std::uint8_t acc[3] = {0xFF, 0xFF, 0xFF};
            for (std::int64_t j = sy + ya; j < sy + yb; ++j) {
                for (std::int64_t i = sx + xa; i < sx + xb; ++i) {
                    if (i < 0 || j < 0 || i >= src.width() || j >= src.height()) continue;
                    const std::uint8_t* p = src.row(static_cast<int>(j)) + 3 * i;
                    for (int c = 0; c < 3; ++c) acc[c] = static_cast<std::uint8_t>(acc[c] & p[c]);
                }
            }
            std::uint8_t* q = dst.row(static_cast<int>(y)) + 3 * x;
            for (int c = 0; c < 3; ++c) q[c] = acc[c];
        }
    }
}

}  // namespace vq
