#include "scene/line_reader.h"

namespace {

using Traits = std::char_traits<char>;

}  // namespace

int LineReader::ReadChar() {
    if (Buffer == nullptr) return Traits::eof();
    const int c = Buffer->sbumpc();
    // Text mode drops a CR only when an LF follows it; a lone CR stays.
    if (c == '\r' && Buffer->sgetc() == '\n') return Buffer->sbumpc();
    return c;
}

bool LineReader::Next() {
    std::string piece;
    int c = Traits::eof();
    while (piece.size() < kPieceLength && (c = ReadChar()) != Traits::eof()) {
        piece.push_back(char(c));
        if (c == '\n') break;
    }
    if (piece.empty()) return false;

    Piece = std::move(piece);
    PieceLine = NextLine;
    PieceStartsLine = AtLineStart;
    const bool endsLine = Piece.back() == '\n';
    PieceCutsLine = !endsLine && Buffer->sgetc() != Traits::eof();
    if (endsLine) ++NextLine;
    AtLineStart = endsLine;
    return true;
}

std::string_view LineReader::Text() const {
    const std::string_view all(Piece);
    return all.substr(0, all.find('\0'));
}
