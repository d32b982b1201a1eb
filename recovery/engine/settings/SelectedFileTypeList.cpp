#include "recovery/engine/settings/SelectedFileTypeList.h"

#include "recovery/engine/app/GlobalApp.h"
#include "recovery/engine/settings/HeaderFile.h"

#include <cstring>

namespace {

// A copy of the fields the scan uses; texts end at their first NUL and the
// bytes after it stay zero.
void AppendSelectedCopy(const FileTypeRecord& source, FileTypeRecord** head, FileTypeRecord** tail)
{
    FileTypeRecord copy;
    std::memset(static_cast<StoredFileType*>(&copy), 0, sizeof(StoredFileType));
    std::memcpy(copy.Name, source.Name, strnlen(source.Name, sizeof(copy.Name) - 1));
    std::memcpy(copy.Extension, source.Extension, strnlen(source.Extension, sizeof(copy.Extension) - 1));
    copy.dwNameLength = source.dwNameLength;
    copy.dwExtensionLength = source.dwExtensionLength;
    copy.dwSignatureOffset = source.dwSignatureOffset;
    copy.bSignatureLength = source.bSignatureLength;
    std::memcpy(copy.Signature, source.Signature, sizeof(copy.Signature));
    copy.bReserved313 = source.bReserved313;
    copy.bTypeId = source.bTypeId;
    copy.dwAverageSizeKB = source.dwAverageSizeKB;
    copy.bBuiltIn = source.bBuiltIn;
    copy.bGroup = source.bGroup;
    copy.dwHeadFlag = source.dwHeadFlag;
    copy.bSelected = source.bSelected;
    AppendFileTypeCopy(copy, head, tail);
}

} // namespace

void BuildSelectedFileTypeList()
{
    BuildSelectedFileTypeList(App());
}

void BuildSelectedFileTypeList(GlobalApp& app)
{
    quint8 headSelected = 0;
    for (FileTypeRecord* r = app.m_pFileTypeList; r; r = r->pNext) {
        if (r->dwHeadFlag != 0)
            headSelected = r->bSelected == 1 ? 1 : 0;
        else
            r->bSelected = headSelected;
    }
    // The new list is complete before it replaces the old one.
    FileTypeRecord* head = nullptr;
    FileTypeRecord* tail = nullptr;
    for (const FileTypeRecord* r = app.m_pFileTypeList; r; r = r->pNext) {
        if (r->bSelected != 0)
            AppendSelectedCopy(*r, &head, &tail);
    }
    FreeFileTypeList(&app.m_pActiveFileTypeList, &app.m_pActiveFileTypeListEnd);
    app.m_pActiveFileTypeList = head;
    app.m_pActiveFileTypeListEnd = tail;
    PublishSelectedFileTypes(app);
}

void PublishSelectedFileTypes(GlobalApp& app)
{
    auto snapshot = std::make_shared<SelectedFileTypes>();
    for (const FileTypeRecord* r = app.m_pActiveFileTypeList; r; r = r->pNext)
        snapshot->records.push_back(static_cast<const StoredFileType&>(*r));
    std::atomic_store(&app.m_SelectedFileTypes, SelectedFileTypesPtr(std::move(snapshot)));
}

SelectedFileTypesPtr CurrentSelectedFileTypes(const GlobalApp& app)
{
    SelectedFileTypesPtr current = std::atomic_load(&app.m_SelectedFileTypes);
    return current ? current : std::make_shared<const SelectedFileTypes>();
}
