// San.cpp
#include "chess/San.h"

#include <cstdlib>

#include "chess/MoveError.h"
#include "chess/MoveFinder.h"
#include "chess/PositionHash.h"

namespace kelmarix {
namespace {

// Reads a move token into board.Move, plays it and, when that fails, rewrites the text and plays
// it again. PlayWith makes a strict attempt, then runs the repairs chosen by the error code, and
// last converts other spellings, whose results go through attempt and repair once more. Repair and
// Replay call each other, since one rewrite can uncover the next error. The steps pass errors on
// through board.Move, which every parse clears, so a code must be read before the next attempt.
// The Rules argument runs the same flow on either of two move finders.
bool IsFile(char c) {
    return c >= 'a' && c <= 'h';
}
bool IsRank(char c) {
    return c >= '1' && c <= '8';
}
int16_t FileOf(char c) {
    return static_cast<int16_t>(c - 'a' + 1);
}
// There is no range check: for the token ed, Parse gets 'd' - '0' = 52 as the target rank and
// still succeeds, so ranks outside 1..8 can reach the move finder.
int16_t DigitOf(char c) {
    return static_cast<int16_t>(c - '0');
}

PieceCode PieceOfLetter(char c) {
    switch (c) {
        case 'N':
            return kKnight;
        case 'B':
            return kBishop;
        case 'R':
            return kRook;
        case 'Q':
            return kQueen;
        case 'K':
            return kKing;
        default:
            return kNoPiece;
    }
}

// K gives kNoPiece because a pawn cannot promote to a king; ParseSuffix then finds no valid mark
// in it and calls the token unreadable.
PieceCode PromotionOfLetter(char c) {
    return c == 'K' ? kNoPiece : PieceOfLetter(c);
}

// Returns false so that a parse step can record the error and leave in one statement. Fields
// filled before the failure keep their values.
bool Unreadable(MoveRecord& m) {
    m.ErrorCode = kUnreadable;
    m.ErrorFlag = 1;
    return false;
}

// Promotion letter, then at most three marks from "!", "?" and "+": "+" first is check, "++" mate.
bool ParseSuffix(MoveRecord& m, std::string_view s) {
    // Needs a non-empty s; Parse calls this only when characters are left after the move part.
    const PieceCode promotion = PromotionOfLetter(s[0]);
    if (promotion != kNoPiece) {
        m.Promotion = promotion;
        s.remove_prefix(1);
        if (s.empty()) return true;
    }
    // Three equal marks are refused, so +++ fails here while ++! goes on to the loop.
    if (s.size() > 3 || (s.size() == 3 && s[0] == s[1] && s[1] == s[2])) return Unreadable(m);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '!' && c != '+' && c != '?') return Unreadable(m);
        m.Marks[i] = c;
        if (c != '+') continue;
        // For ++ both branches run in turn, so a mate token has Check and Mate set. A '+' after
        // another mark, as in !+, is unreadable.
        if (i == 0) {
            m.Check = 1;
        } else if (i == 1 && s[0] == '+') {
            m.Mate = 1;
        } else {
            return Unreadable(m);
        }
    }
    return true;
}

// Nf3, Nxf3, Nbd2, N1d2, Nbxd2: returns the position of the target's rank digit, 0 when unreadable.
inline int ParsePieceMove(MoveRecord& m, const MoveToken& t) {
    const std::string_view text = t.View();
    int p = static_cast<int>(text.size());  // the last rank digit
    while (p >= 1 && !IsRank(text[p - 1])) --p;
    // Taking the last rank digit keeps the origin digit of N1d2 from being read as the target. p
    // is 3 for Nf3, 4 for Nxf3 or Nbd2 and 5 for Nbxd2; what follows p is the suffix.
    if (p < 3 || p > 5 || !IsFile(t.At(p - 1))) return 0;
    m.ToFile = FileOf(t.At(p - 1));
    m.ToRank = DigitOf(t.At(p));
    if (p == 3) return p;
    if (t.At(p - 2) == 'x') {
        m.Capture = 1;
        if (p == 4) return p;
    } else if (p == 5) {
        // With five characters the third must be x, so Ng1f3 is refused here and is left to the
        // long piece conversion.
        return 0;
    }
    const char d = t.At(2);
    if (IsRank(d)) {
        m.FromRank = DigitOf(d);
        m.Disambiguation = 1;
    } else if (IsFile(d)) {
        m.FromFile = FileOf(d);
        m.Disambiguation = 2;
    } else {
        return 0;
    }
    return p;
}

bool StartsWith(const MoveToken& t, std::string_view prefix) {
    return t.View().substr(0, prefix.size()) == prefix;
}

// ParseMoveToken, inline in the first attempt at every token.
inline bool Parse(Board& board, const MoveToken& token) {
    // The token and a blank record are stored before any test, so even a failed parse leaves
    // nothing of the previous move in board.Move.
    board.Token = token;
    MoveRecord& m = board.Move;
    m = MoveRecord{};
    m.Side = board.SideToMove();
    const MoveToken& t = token;
    const int len = t.Length();
    if (len <= 1) return Unreadable(m);

    const char c1 = t.At(1);
    int used = 0;  // characters of the move part
    if (IsFile(c1)) {
        m.Piece = kPawn;
        m.FromFile = FileOf(c1);
        if (t.At(2) == 'x') {
            if (len < 4) return Unreadable(m);
            m.Capture = 1;
            m.ToFile = FileOf(t.At(3));
            m.ToRank = DigitOf(t.At(4));
            used = 4;
        } else {
            // The second character is taken as the rank unseen. In ed5 that is the d, and the
            // leftover 5 makes the suffix unreadable, which leads RewriteUnreadable to exd5.
            m.ToFile = m.FromFile;
            m.ToRank = DigitOf(t.At(2));
            used = 2;
        }
    } else if (PieceOfLetter(c1) != kNoPiece) {
        m.Piece = PieceOfLetter(c1);
        used = ParsePieceMove(m, t);
        if (used == 0) return Unreadable(m);
    } else if (c1 == 'O' || c1 == '0') {
        m.Piece = kCastlingMove;
        // The long form is tested first because it also starts with O-O; the other order would
        // leave -O as an unreadable suffix.
        if (StartsWith(t, "O-O-O") || StartsWith(t, "0-0-0")) {
            m.CastlingSide = 2;
            used = 5;
        } else if (StartsWith(t, "O-O") || StartsWith(t, "0-0")) {
            m.CastlingSide = 1;
            used = 3;
        } else {
            return Unreadable(m);
        }
    } else {
        return Unreadable(m);
    }
    if (used < len) return ParseSuffix(m, t.View().substr(used));
    return true;
}

// The move finder that plays the moves: the one the program uses, or the reference.
struct FastRules {
    static bool Resolve(Board& board) { return ResolveOrigin(board); }
    static void Execute(Board& board) { ExecuteMove(board); }
    static bool Make(Board& board) { return MakeMove(board); }
};
// Make must mean the same in both rule sets: resolve, execute only what resolved, and judge by
// ErrorFlag, since Execute can still refuse a resolved move.
struct ReferenceRules {
    static bool Resolve(Board& board) { return reference::ResolveOrigin(board); }
    static void Execute(Board& board) { reference::ExecuteMove(board); }
    static bool Make(Board& board) {
        if (Resolve(board)) Execute(board);
        return board.Move.ErrorFlag == 0;
    }
};

// Parse, resolve and make the move as far as each step succeeds.
template <class Rules>
bool Attempt(Board& board, const MoveToken& t) {
    return Parse(board, t) && Rules::Make(board);
}

// Replaces every occurrence of pair by its first character, "-" and its second, first one first.
void SpreadPairs(MoveToken& t, std::string_view pair) {
    const char spread[3] = {pair[0], '-', pair[1]};
    for (int guard = 0; guard < kTokenCapacity; ++guard) {
        // The search starts afresh after each replacement because pairs overlap: 000 becomes 0-00
        // and then 0-0-0.
        const int p = t.Find(pair);
        if (p == 0) return;
        t.Replace(p, 2, std::string_view(spread, 3));
    }
}

// False means there is nothing to replay. The castling branches return true even if the text did
// not change; Replay then fails to parse it and stops. Tokens under three characters are admitted
// only for castling, such as 00.
bool RewriteUnreadable(MoveToken& t) {
    const char c1 = t.At(1);
    if (t.Length() < 3 && c1 != '0' && c1 != 'O' && c1 != 'o') return false;
    if (IsFile(c1) && IsFile(t.At(2)) && IsRank(t.At(3))) {
        t.Insert(2, 'x');  // ed5 becomes exd5
        // Only an '=' right before the last character is dropped: ed8=Q becomes exd8=Q and then
        // exd8Q.
        if (t.At(t.Length() - 1) == '=') t.Delete(t.Length() - 1);
        return true;
    }
    if (c1 == 'o') {
        // Each pass removes one o, so the loop ends; oo becomes 00 and then 0-0.
        for (int p = t.Find("o"); p != 0; p = t.Find("o")) t.Replace(p, 1, "0");
        SpreadPairs(t, "00");
    } else if (c1 == '0') {
        SpreadPairs(t, "00");
    } else if (c1 == 'O') {
        SpreadPairs(t, "OO");
    } else {
        bool found = false;
        // Each text is cut once if present, so e8=Q# becomes e8Q in a single rewrite.
        for (std::string_view drop : {"#", "ep", "="}) {
            const int p = t.Find(drop);
            if (p == 0) continue;
            t.Replace(p, static_cast<int>(drop.size()), "");
            found = true;
        }
        return found;
    }
    return true;
}

bool InsertCaptureMark(MoveToken& t) {
    // Searching from the end finds the target square, so Nbd2 becomes Nbxd2. Stopping at 2 keeps
    // the first letter in front, and a bare e5 gives false.
    for (int p = t.Length() - 1; p >= 2; --p) {
        if (IsFile(t.At(p)) && IsRank(t.At(p + 1))) {
            t.Insert(p, 'x');
            return true;
        }
    }
    return false;
}

void DropDisambiguation(MoveToken& t) {
    // The third place is looked at first, so Ng1f3 would lose its 1 and keep the file. Nbd2 and
    // N1d2 have no digit there and lose their second character.
    if (IsRank(t.At(3))) {
        t.Delete(3);
    } else if (IsRank(t.At(2)) || IsFile(t.At(2))) {
        t.Delete(2);
    } else {
        // This function cannot report failure, so it leaves a token that makes Replay give up.
        t = MoveToken("XXX");  // fails to parse
    }
}

bool AddCheckMark(MoveToken& t) {
    int p = 0;
    for (int q = 2; q <= t.Length() && p == 0; ++q) {
        if (IsFile(t.At(q - 1)) && t.At(q) >= '1' && t.At(q) <= '9') p = q;
    }
    if (p == 0) {
        if (!StartsWith(t, "0-0") && !StartsWith(t, "O-O")) return false;
        t.Insert(t.Length() >= 5 ? 6 : 4, '+');
    } else if (p == t.Length()) {
        t.Append('+');
    } else if (PromotionOfLetter(t.At(p + 1)) != kNoPiece) {
        t.Insert(p + 2, '+');  // e8Q becomes e8Q+
    } else {
        // The '+' goes before any '!' or '?', because ParseSuffix accepts it only as the first
        // mark or right after a first '+'.
        t.Insert(p + 1, '+');  // Nf3! becomes Nf3+!
    }
    return true;
}

template <class Rules>
RepairResult Repair(Board& board, uint16_t code, MoveToken t, int depth);

// A rewritten token is played again; a further failure is repaired by its own code.
template <class Rules>
RepairResult Replay(Board& board, const MoveToken& t, int depth) {
    // A rewrite that still cannot be read ends the chain here; only errors from resolving or
    // executing are repaired further.
    if (!ParseMoveToken(board, t)) return {};
    if (Rules::Resolve(board)) Rules::Execute(board);
    if (board.Move.ErrorFlag != 0) return Repair<Rules>(board, board.Move.ErrorCode, t, depth + 1);
    return RepairResult{true, t};
}

// Must follow directly on the ambiguous attempt, whose candidates it copies before its own tries
// resolve on the same board. Only a choice between two is handled, and the first that plays wins:
// with knights on b1 and f3, Nd2 is tried as Nbd2 and then as Nfd2.
template <class Rules>
RepairResult Disambiguate(Board& board, const MoveToken& token, int depth) {
    const CandidateCopy candidates = board.CopyCandidates();
    if (candidates.count != 2) return {};
    const FileRank first = candidates.entries[0], second = candidates.entries[1];
    char marks[2];
    // Files are preferred as marks; two pieces on one file, such as b1 and b3, are told apart by 1
    // and 3.
    if (first.file != second.file) {
        marks[0] = static_cast<char>('a' + first.file - 1);
        marks[1] = static_cast<char>('a' + second.file - 1);
    } else {
        marks[0] = static_cast<char>('0' + first.rank);
        marks[1] = static_cast<char>('0' + second.rank);
    }
    for (char mark : marks) {
        MoveToken t = token;
        t.Insert(2, mark);  // Nd2 becomes Nbd2
        if (!ParseMoveToken(board, t) || !Rules::Resolve(board)) board.ReportFault("9---Logic", 666, 8324);
        Rules::Execute(board);
        if (board.Move.ErrorFlag == 0) return RepairResult{true, t};
        // A candidate may fail only for want of its check mark, so that is repaired before the
        // other one is tried. Any other code moves on to the next mark.
        if (board.Move.ErrorCode == kCheckNotMarked) {
            RepairResult repaired = Repair<Rules>(board, kCheckNotMarked, t, depth + 1);
            if (repaired.played) return repaired;
        }
    }
    return {};
}

// Depth starts at 0 and is refused above 16, so a chain holds at most 17 rewrites. Codes without a
// case give up. The result carries the last token of the chain, the one that played.
template <class Rules>
RepairResult Repair(Board& board, uint16_t code, MoveToken t, int depth) {
    if (depth > kMaxRepairChain) return {};
    switch (code) {
        case kUnreadable:
            if (!RewriteUnreadable(t)) return {};
            break;
        case kCaptureMarkMissing:
            if (!InsertCaptureMark(t)) return {};
            break;
        case kNeedlessDisambiguation:
            DropDisambiguation(t);
            break;
        case kAmbiguous:
            return Disambiguate<Rules>(board, t, depth);
        case kCheckNotMarked:
            if (!AddCheckMark(t)) return {};
            break;
        case kMateNotMarked: {
            // The second '+' is put beside the first, so Qxf7+ becomes Qxf7++, the form in which
            // ParseSuffix sets Mate.
            const int p = t.Find("+");
            if (p == 0) board.ReportFault("9---Logic Error", 999, 7777);
            t.Insert(p, '+');
            break;
        }
        default:
            return {};
    }
    return Replay<Rules>(board, t, depth);
}

// The square written at position p of t, or false.
bool SquareAt(const MoveToken& t, int p) {
    // At returns '\0' beyond the token, which is neither file nor rank, so callers need no length
    // check here.
    return IsFile(t.At(p)) && IsRank(t.At(p + 1));
}

enum class AltForm { kNone, kCoordinate, kLongPiece, kShortPawnCapture };

// Also normalises t, so the caller passes a copy. ConvertWith relies on the resulting positions:
// e2e4 for coordinates, Ng1f3 for a long piece move, and two bare files such as ed for a short
// capture.
AltForm RecogniseAltForm(MoveToken& t) {
    const int len = t.Length();
    if (IsFile(t.At(1)) && IsRank(t.At(2))) {
        if (SquareAt(t, 3)) return AltForm::kCoordinate;
        if (SquareAt(t, 4)) {
            t.Delete(3);  // e2-e4, d4xe5
            return AltForm::kCoordinate;
        }
    }
    const char c1 = t.At(1);
    if ((c1 == 'B' || c1 == 'K' || c1 == 'N' || c1 == 'P' || c1 == 'Q' || c1 == 'R') && len >= 3 &&
        SquareAt(t, 2)) {
        for (int p = 4; p <= len - 1; ++p) {
            if (!SquareAt(t, p)) continue;
            if (p == 5) t.Delete(4);  // Ng1-f3
            return AltForm::kLongPiece;
        }
    }
    if ((len == 2 || len == 3) && IsFile(c1)) {
        if (len == 3) {
            if (t.At(2) == 'x' && IsFile(t.At(3))) {
                t.Delete(2);
            } else if (t.At(3) == '+') {
                t.Delete(3);
            } else {
                return AltForm::kNone;
            }
        }
        if (IsFile(t.At(2)) && std::abs(t.At(1) - t.At(2)) == 1) return AltForm::kShortPawnCapture;
    }
    return AltForm::kNone;
}

// The target rank of a short pawn capture: first a pawn or a passant mark of the other side, then any
// piece but a king; the pawn's direction is not looked at.
int SearchCaptureRank(const Board& board, int fromFile, int toFile) {
    // The marks are kept, because the third byte of each square is read below to find en passant
    // targets.
    const BoardSnapshot snap = TakeSnapshot(board, false);
    const Colour side = board.SideToMove();
    for (int pass = 1; pass <= 2; ++pass) {
        for (int r = 2; r <= 7; ++r) {
            const int o = SquareOffset(fromFile, r);
            if (snap[o] != kPawn || snap[o + 1] != side) continue;
            for (int r2 = 2; r2 <= 7; ++r2) {
                const int t = SquareOffset(toFile, r2);
                const PieceCode piece = snap[t];
                const bool marked = snap[t + 2] != 0;
                // Pawns are sought on all ranks before other pieces. With white pawns on e4 and
                // e5, a black knight on d5 and a black pawn on d6, the first pass skips the knight
                // and returns 6.
                const bool qualifies =
                    marked || (pass == 1 ? piece == kPawn : piece >= kPawn && piece <= kQueen);
                if (qualifies && snap[t + 1] != side && std::abs(r - r2) == 1) return r2;
            }
        }
    }
    return 0;
}

// Coordinate form to SAN by the piece on the origin square; false when that square is empty.
bool ConvertCoordinate(const Board& board, MoveToken& t) {
    // Marked squares are blanked, so an en passant mark on the origin square counts as empty.
    const BoardSnapshot snap = TakeSnapshot(board, true);
    const PieceCode piece = snap[SquareOffset(FileOf(t.At(1)), DigitOf(t.At(2)))];
    switch (piece) {
        case kNoPiece:
            return false;
        case kPawn:
            if (t.At(1) == t.At(3)) {
                t.Replace(1, 2, "");  // e2e4 becomes e4
            } else {
                // The shortened de5 is not yet readable; the repair of kUnreadable makes it dxe5.
                t.Delete(2);  // d4e5 becomes de5
            }
            return true;
        case kKing:
            if (StartsWith(t, "e1g1") || StartsWith(t, "e8g8")) {
                t = MoveToken("0-0");
                return true;
            }
            if (StartsWith(t, "e1c1") || StartsWith(t, "e8c8")) {
                t = MoveToken("0-0-0");
                return true;
            }
            [[fallthrough]];
        default: {
            // The order of the letters must match the PieceCode values. A code above 6 takes the
            // blank, which Parse refuses.
            static constexpr char kLetters[] = " PNBRQK";
            t.Delete(2);
            t.Insert(1, kLetters[piece < 7 ? piece : 0]);  // g1f3 becomes Ngf3
            return true;
        }
    }
}

}  // namespace

bool ParseMoveToken(Board& board, const MoveToken& token) {
    return Parse(board, token);
}

namespace {

template <class Rules>
bool TryWith(Board& board, const MoveToken& token) {
    if (Attempt<Rules>(board, token)) return true;
    return Repair<Rules>(board, board.Move.ErrorCode, token, 0).played;
}

template <class Rules>
bool ConvertWith(Board& board, const MoveToken& token) {
    MoveToken t = token;
    const AltForm form = RecogniseAltForm(t);
    if (form == AltForm::kNone) return false;
    // Dropped before converting, so that e7e8=Q becomes e7e8Q and then e8Q, which ParseSuffix can
    // read.
    const int eq = t.Find("=");
    if (eq != 0) t.Delete(eq);

    MoveToken saved;
    switch (form) {
        case AltForm::kCoordinate:
            if (!ConvertCoordinate(board, t)) return false;
            break;
        case AltForm::kLongPiece:
            // Keeps the origin rank that t loses on the next line, for the second try with the
            // rank alone.
            saved = t;
            t.Delete(3);  // Ng1f3 becomes Ngf3
            break;
        case AltForm::kShortPawnCapture: {
            // The x also moves the target file to position 3, where the search below reads it: ed
            // becomes exd.
            if (t.At(2) != 'x') t.Insert(2, 'x');
            const int rank = SearchCaptureRank(board, FileOf(t.At(1)), FileOf(t.At(3)));
            if (rank == 0) return false;
            t.Append(static_cast<char>('0' + rank));  // ed becomes exd5
            break;
        }
        case AltForm::kNone:
            return false;
    }
    if (TryWith<Rules>(board, t)) return true;
    if (form != AltForm::kLongPiece) return false;
    saved.Delete(2);  // Ng1f3 becomes N1f3
    return TryWith<Rules>(board, saved);
}

template <class Rules>
SanResult PlayWith(Board& board, std::string_view token) {
    const MoveToken t(token);
    SanResult result;
    if (Attempt<Rules>(board, t)) {
        result.played = true;
    } else {
        // Saved now because the repair overwrites board.Move. A repaired token still reports this
        // code, while a converted one reports 0.
        result.code = board.Move.ErrorCode;
        if (Repair<Rules>(board, result.code, t, 0).played) {
            // Both codes are needed: exd is too short to parse, but ed parses with target rank 52
            // and fails only when played.
            result.played = true;
        } else if ((result.code == kUnreadable || result.code == kOffBoard) && ConvertWith<Rules>(board, t)) {
            result.played = true;
            result.code = 0;
        }
    }
    result.plyCount = board.PlyCount;
    return result;
}

}  // namespace

RepairResult RepairToken(Board& board, uint16_t code, const MoveToken& token) {
    return Repair<FastRules>(board, code, token, 0);
}

RepairResult ResolveAmbiguity(Board& board, const MoveToken& token) {
    return Disambiguate<FastRules>(board, token, 0);
}

bool TryToken(Board& board, const MoveToken& token) {
    return TryWith<FastRules>(board, token);
}

bool ConvertAltNotation(Board& board, const MoveToken& token) {
    return ConvertWith<FastRules>(board, token);
}

SanResult PlaySanMove(Board& board, std::string_view token) {
    return PlayWith<FastRules>(board, token);
}

SanResult reference::PlaySanMove(Board& board, std::string_view token) {
    return PlayWith<ReferenceRules>(board, token);
}

// Ply 1 gives move 1 for white, ply 2 gives 3 / 2 = 1 for black, and ply 3 gives move 2 for white.
MoveNumber PlyToMoveNumber(int16_t ply) {
    return MoveNumber{static_cast<int16_t>((ply + 1) / 2), ply % 2 != 0 ? kWhite : kBlack};
}

}  // namespace kelmarix
