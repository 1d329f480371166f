#include "scene/line_reader.h"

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

int LineReader::ReadChar() {
    if (Buffer == nullptr) return Traits::eof();
    const int c = Buffer->sbumpc();
    // Text mode drops a CR only when an LF follows it; a lone CR stays.
    if (c == '\r' && Buffer->sgetc() == '\n') return Buffer->sbumpc();
    return c;
}

bool LineReader::Next() {
    std::string& piece = Spare;  // the piece before last's room, kept
    piece.clear();
    int c = Traits::eof();
    while (piece.size() < kPieceLength && (c = ReadChar()) != Traits::eof()) {
        piece.push_back(char(c));
        if (c == '\n') break;
    }
    if (piece.empty()) return false;

    Piece.swap(piece);
    PieceLine = NextLine;
    PieceStartsLine = AtLineStart;
    const bool endsLine = Piece.back() == '\n';
    PieceCutsLine = !endsLine && Buffer->sgetc() != Traits::eof();
    PieceHoldsLoneCr = PieceHasLoneCr(Piece, PieceCutsLine);
    if (endsLine) ++NextLine;
    AtLineStart = endsLine;
    return true;
}

std::string_view LineReader::Text() const {
    const std::string_view all(Piece);
    return all.substr(0, all.find('\0'));
}
