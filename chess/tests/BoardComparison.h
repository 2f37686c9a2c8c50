// BoardComparison.h
// Compares two boards that replayed the same moves, one through the program's chess core and one
// through the reference: the square array, the castling flags, the ply count, the move record and
// token, the candidate list, the move history, both read-outs and the sets kept beside the squares.
// The attacker list and the king square cache are scratch of the attack tests and are left out.
#pragma once

#include <algorithm>
#include <string>
#include <tuple>

#include "chess/Board.h"
#include "chess/PositionHash.h"

namespace kelmarix::testing {

inline auto MoveRecordFields(const MoveRecord& m) {
    return std::tie(m.FromFile, m.FromRank, m.ToFile, m.ToRank, m.ErrorCode, m.Side, m.Piece,
                    m.PassantCapture, m.Promotion, m.Disambiguation, m.CastlingSide, m.Capture, m.ErrorFlag,
                    m.Check, m.Mate, m.Marks);
}

inline bool SameMoveRecord(const MoveRecord& a, const MoveRecord& b) {
    return MoveRecordFields(a) == MoveRecordFields(b);
}

inline std::string MoveRecordText(const MoveRecord& m) {
    std::string t;
    for (int v : {int{m.FromFile}, int{m.FromRank}, int{m.ToFile}, int{m.ToRank}, int{m.ErrorCode},
                  int{m.Side}, int{m.Piece}, int{m.PassantCapture}, int{m.Promotion}, int{m.Disambiguation},
                  int{m.CastlingSide}, int{m.Capture}, int{m.ErrorFlag}, int{m.Check}, int{m.Mate}}) {
        t += std::to_string(v) + ",";
    }
    return t + std::string(m.Marks.data(), m.Marks.size());
}

// "" when the boards agree; otherwise what differs first. fast is read with HashPosition and
// TakeSnapshot, reference with their reference twins. The history is compared from ply
// historyFrom on (a caller comparing after every move needs only the newest entry).
inline std::string BoardDifference(const Board& fast, const Board& reference, int historyFrom = 1) {
    if (fast.Squares != reference.Squares) return "square array";
    if (fast.PlyCount != reference.PlyCount) return "ply count";
    for (int c = 0; c < 2; ++c) {
        const CastlingFlags& a = fast.Castling[c];
        const CastlingFlags& b = reference.Castling[c];
        if (a.Castled != b.Castled || a.KingMoved != b.KingMoved || a.QueenRookMoved != b.QueenRookMoved ||
            a.KingRookMoved != b.KingRookMoved) {
            return "castling flags";
        }
    }
    if (!SameMoveRecord(fast.Move, reference.Move)) {
        return "move record " + MoveRecordText(fast.Move) + " against " + MoveRecordText(reference.Move);
    }
    if (!(fast.Token == reference.Token)) return "token";
    if (fast.CandidateCount != reference.CandidateCount || fast.Candidates != reference.Candidates) {
        return "candidate list";
    }
    for (int ply = std::max(historyFrom, 1); ply <= fast.PlyCount && ply <= kMoveHistoryPlies; ++ply) {
        if (!SameMoveRecord(fast.HistoryAt(ply), reference.HistoryAt(ply))) {
            return "history at ply " + std::to_string(ply);
        }
    }
    if (HashPosition(fast) != reference::HashPosition(reference)) return "hash";
    if (HashPosition(fast) != HashSquares(fast.Squares)) return "kept hash";
    for (bool blank : {true, false}) {
        BoardSnapshot a, b;
        TakeSnapshot(fast, blank, a);
        reference::TakeSnapshot(reference, blank, b);
        if (a != b) return blank ? "snapshot with marks blanked" : "snapshot";
    }
    if (!fast.KeptInStep() || !reference.KeptInStep()) return "sets beside the squares";
    return "";
}

}  // namespace kelmarix::testing
