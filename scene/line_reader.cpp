#include "scene/line_reader.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>

namespace {

using Traits = std::char_traits<char>;

// Every CR LF has become LF, so a CR left is a lone one; it splits the line
// where more than its LF follows it. One that ends a cut piece has more of the
// line after it.
bool PieceHasLoneCr(const std::string& piece, bool cut) {
    for (size_t at = piece.find('\r'); at != std::string::npos; at = piece.find('\r', at + 1)) {
        if (at + 1 < piece.size() ? piece[at + 1] != '\n' : cut) return true;
    }
    return false;
}

// The length of the run at run[0, length) before its first LF or CR. It
// compares 16 characters at a time, reading up to 15 beyond length.
size_t PlainLength(const char* run, size_t length) {
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (size_t at = 0; at < length; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + at));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
        const unsigned mask = unsigned(_mm_movemask_epi8(ends));
        if (mask != 0) return std::min(length, at + size_t(std::countr_zero(mask)));
    }
    return length;
}

}  // namespace

bool LineReader::Refill() {
    if (Buffer == nullptr || Traits::eq_int_type(Buffer->sgetc(), Traits::eof())) return false;
    const std::streamsize ready =
        std::clamp<std::streamsize>(Buffer->in_avail(), 1, std::streamsize(kAheadLength));
    AheadAt = 0;
    AheadEnd = size_t(std::max<std::streamsize>(Buffer->sgetn(Ahead, ready), 0));
    return AheadEnd > 0;
}

int LineReader::PeekChar() {
    if (AheadAt == AheadEnd && !Refill()) return Traits::eof();
    return Traits::to_int_type(Ahead[AheadAt]);
}

bool LineReader::Next() {
    std::string& piece = Spare;  // the piece before last's room, kept
    piece.clear();
    bool crKept = false;
    while (piece.size() < kPieceLength && PeekChar() != Traits::eof()) {
        // The run up to a line end or a CR, within the piece's room.
        const char* run = Ahead + AheadAt;
        const size_t length = std::min(AheadEnd - AheadAt, kPieceLength - piece.size());
        static_assert(kScanWidth >= 16, "PlainLength reads 15 characters beyond the run");
        const size_t plain = PlainLength(run, length);
        piece.append(run, plain);
        AheadAt += plain;
        if (plain == length) continue;
        char c = Ahead[AheadAt++];
        // Text mode drops a CR only when an LF follows it; a lone CR stays.
        if (c == '\r' && PeekChar() == '\n') c = Ahead[AheadAt++];
        piece.push_back(c);
        crKept = crKept || c == '\r';
        if (c == '\n') break;
    }
    if (piece.empty()) return false;

    Piece.swap(piece);
    PieceLine = NextLine;
    PieceStartsLine = AtLineStart;
    const bool endsLine = Piece.back() == '\n';
    PieceCutsLine = !endsLine && PeekChar() != Traits::eof();
    PieceHoldsLoneCr = crKept && PieceHasLoneCr(Piece, PieceCutsLine);
    TextLength = std::min(Piece.size(), Piece.find('\0'));
    if (endsLine) ++NextLine;
    AtLineStart = endsLine;
    return true;
}

std::string_view LineReader::Text() const {
    return std::string_view(Piece.data(), TextLength);
}
