// PhaseTwo.cpp
#include "index/PhaseTwo.h"

#include "index/IndexBuild.h"
#include "index/LineMaster.h"

namespace kelmarix {

// Loads the Line Master into a work record and hands it to BuildIndex; with no entries it returns
// first, because BuildIndex would write empty files in place of the previous index.
bool RunPhaseTwo(Console& console, std::string_view lineMasterFile) {
    MasterWorkRec work;
    LoadMasterEntries(console, MasterPhase::LineMaster, lineMasterFile, work);
    if (work.EntryCount == 0) {
        console.NewLine();
        console.Write(" No entries in ");
        console.Write(lineMasterFile);
        console.WriteLine(", the index is kept as it was");
        return false;
    }
    BuildIndex(console, work);
    return true;
}

}  // namespace kelmarix
