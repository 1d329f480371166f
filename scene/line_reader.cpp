#include "scene/line_reader.h"

#include <algorithm>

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
    while (piece.size() < kPieceLength && PeekChar() != Traits::eof()) {
        // The run up to a line end or a CR, within the piece's room.
        const char* run = Ahead + AheadAt;
        const size_t length = std::min(AheadEnd - AheadAt, kPieceLength - piece.size());
        size_t plain = 0;
        while (plain < length && run[plain] != '\n' && run[plain] != '\r') ++plain;
        piece.append(run, plain);
        AheadAt += plain;
        if (plain == length) continue;
        char c = Ahead[AheadAt++];
        // Text mode drops a CR only when an LF follows it; a lone CR stays.
        if (c == '\r' && PeekChar() == '\n') c = Ahead[AheadAt++];
        piece.push_back(c);
        if (c == '\n') break;
    }
    if (piece.empty()) return false;

    Piece.swap(piece);
    PieceLine = NextLine;
    PieceStartsLine = AtLineStart;
    const bool endsLine = Piece.back() == '\n';
    PieceCutsLine = !endsLine && PeekChar() != Traits::eof();
    PieceHoldsLoneCr = PieceHasLoneCr(Piece, PieceCutsLine);
    if (endsLine) ++NextLine;
    AtLineStart = endsLine;
    return true;
}

std::string_view LineReader::Text() const {
    const std::string_view all(Piece);
    return all.substr(0, all.find('\0'));
}
