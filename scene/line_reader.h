#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>

// Reads a scene file the way a C text-mode stream read with fgets into an
// 80-character buffer would: CR LF becomes LF, and each read yields one piece
// of at most 79 characters, so a line of up to 78 characters comes whole with
// its line end and a longer one comes in several pieces.
class LineReader {
  public:
    static constexpr size_t kPieceLength = 79;  // the buffer of 80 less its terminating zero

    explicit LineReader(std::istream& in) : Buffer(in.rdbuf()) {}

    // Reads the next piece; false at the end of the file, leaving the last piece.
    bool Next();

    // The piece as C string functions see it: up to its first NUL byte.
    std::string_view Text() const;

    int32_t Line() const { return PieceLine; }  // the file's line the piece lies on
    bool StartsLine() const { return PieceStartsLine; }
    bool CutsLine() const { return PieceCutsLine; }  // more of the same line follows
    // A CR without an LF after it has more of the line after it: the file
    // ends its lines with CR alone, which text mode does not split at.
    bool HoldsLoneCr() const { return PieceHoldsLoneCr; }

  private:
    // The next character, not yet taken, or EOF.
    int PeekChar();
    // Takes what the stream holds ready into Ahead, reading it once if it
    // holds nothing, as a read of one character would; false at its end.
    bool Refill();

    std::streambuf* Buffer;
    // Characters taken from the stream and not yet read, in [AheadAt, AheadEnd):
    // copying runs of them is what makes the reading fast. A run's end is
    // looked for kScanWidth characters at a time, so that many more bytes lie
    // beyond the last, all of them set.
    static constexpr size_t kAheadLength = 4096;
    static constexpr size_t kScanWidth = 16;
    char Ahead[kAheadLength + kScanWidth] = {};
    size_t AheadAt = 0;
    size_t AheadEnd = 0;
    std::string Piece;
    std::string Spare;      // where the next piece is read, so no piece allocates
    size_t TextLength = 0;  // of the piece up to its first NUL byte
    int32_t NextLine = 1;
    bool AtLineStart = true;
    int32_t PieceLine = 0;
    bool PieceStartsLine = false;
    bool PieceCutsLine = false;
    bool PieceHoldsLoneCr = false;
};
