// PhaseTwo.cpp
#include "index/PhaseTwo.h"

#include "index/IndexBuild.h"
#include "index/LineMaster.h"

namespace kelmarix {

void RunPhaseTwo(Console& console, std::string_view lineMasterFile) {
    MasterWorkRec work;
    LoadMasterEntries(console, MasterPhase::LineMaster, lineMasterFile, work);
    BuildIndex(console, work);
}

}  // namespace kelmarix
