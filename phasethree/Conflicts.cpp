// Conflicts.cpp
// The group in progress is folded into the maxima only when the next group begins, so a display
// shows the finished groups alone.
#include "phasethree/Conflicts.h"

#include <string>

#include "console/Prompts.h"

namespace kelmarix {
namespace {

// Grades disagreements between two codes and keeps, per grade, the highest count reached in one
// run of equal old-code keys. CountConflict raises Current and, when the key changes, has EndGroup
// fold all three grades into Max; ShowConflicts prints the maxima and drops the record. Games with
// one key must arrive together, since a key that returns later counts from zero again.
constexpr std::size_t kCountWidth = 4;

void EndGroup(ConflictGrade& grade, const std::string& groupKey) {
    // Strictly greater, so a tie keeps the earlier key: group counts 3, 5, 5 leave the second
    // group's.
    if (grade.Current > grade.Max) {
        grade.Max = grade.Current;
        grade.WorstKey = groupKey;
    }
    grade.Current = 0;
}

// Codes differ at a position when their characters there differ or only one of them has one.
bool DiffersAt(std::string_view a, std::string_view b, std::size_t i) {
    const bool inA = i < a.size();
    const bool inB = i < b.size();
    if (inA != inB) return true;
    return inA && a[i] != b[i];
}

void ShowGrade(Console& console, std::string_view label, const ConflictGrade& grade) {
    std::string count = std::to_string(grade.Max);
    if (count.size() < kCountWidth) count.insert(0, kCountWidth - count.size(), ' ');
    console.Write(label);
    console.Write(grade.WorstKey);
    console.Write(" ");
    console.Write(count);
    console.NewLine();
}

}  // namespace

void CountConflict(std::optional<ConflictCounts>& counts, std::string_view oldCode,
                   std::string_view newCode) {
    if (!counts) counts.emplace();
    ConflictCounts& c = *counts;
    const std::string key(oldCode.substr(0, kConflictKeyChars));
    // A new record has an empty GroupKey, so the first non-empty key closes a group of zero
    // counts, which changes no maximum.
    if (key != c.GroupKey) {
        EndGroup(c.Major, c.GroupKey);
        EndGroup(c.Medium, c.GroupKey);
        EndGroup(c.Minor, c.GroupKey);
        c.GroupKey = key;
    }
    // The first difference alone counts: B12 against B23 is Medium, not Minor too. Codes that
    // agree in all three positions count nowhere.
    if (DiffersAt(key, newCode, 0)) {
        ++c.Major.Current;
    } else if (DiffersAt(key, newCode, 1)) {
        ++c.Medium.Current;
    } else if (DiffersAt(key, newCode, 2)) {
        ++c.Minor.Current;
    }
}

void ShowConflicts(Console& console, std::optional<ConflictCounts>& counts) {
    if (!counts) return;
    console.NewLine();
    console.WriteLine(" Conflicts    counts");
    ShowGrade(console, "   Major ", counts->Major);
    ShowGrade(console, "   Med.  ", counts->Medium);
    ShowGrade(console, "   Minor ", counts->Minor);
    console.NewLine();
    console.WriteLine(" These statistics are collected during skip operations (opt. \"a\" or");
    console.WriteLine(" nn-records) when options \"i\" and \"n\" are set on. They only have meaning");
    console.WriteLine(" when the incoming games have been sorted by ECO (use Ordwell).");
    PressEnterToContinue(console);
    // The unfinished group goes too; the next conflict starts a fresh record.
    counts.reset();
}

}  // namespace kelmarix
