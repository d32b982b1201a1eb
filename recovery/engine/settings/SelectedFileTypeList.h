#pragma once
#include "recovery/engine/settings/FileTypeRecord.h"

#include <memory>
#include <vector>

class GlobalApp;

// The file types a deep scan searches for, in the order the dispatch tries
// them. Published whole and never changed afterwards: a scan holds the one it
// started with while the preferences publish a new one.
struct SelectedFileTypes {
    std::vector<StoredFileType> records;
};
using SelectedFileTypesPtr = std::shared_ptr<const SelectedFileTypes>;

// Rebuilds the selected file-type list from the selected flags of the
// file-type list (further signatures follow their head's flag) and publishes
// it. A running scan keeps the list it took.
void BuildSelectedFileTypeList();
void BuildSelectedFileTypeList(GlobalApp& app);

// Publishes the selected file-type list as it stands.
void PublishSelectedFileTypes(GlobalApp& app);

// The list a deep scan takes at its start; never null.
SelectedFileTypesPtr CurrentSelectedFileTypes(const GlobalApp& app);
