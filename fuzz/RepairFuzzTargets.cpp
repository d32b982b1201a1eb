// The targets of the repair engine's libFuzzer programs.
#include "FuzzInputs.h"
#include "HeaderSearchFuzzInput.h"
#include "RebuildFuzzInput.h"

#include <iterator>

const FuzzTarget* FindFuzzTarget(const char* name)
{
    static const FuzzTarget targets[] = {
        {"header_search", FuzzHeaderSearch},
        {"catalog_tree", FuzzCatalogTreeBuild},
        {"extents_scan", FuzzExtentsScan},
        {"write_back", FuzzWriteBackWorkFolder},
    };
    return FindFuzzTargetIn(std::begin(targets), std::end(targets), name);
}
