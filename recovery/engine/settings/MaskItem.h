#pragma once

// One pattern of the saving filter, such as "*.doc": an owned NUL-terminated
// Latin-1 copy, and the next node. Head of the list: GlobalApp::m_pMaskList.
struct MaskItem {
    char* mask = nullptr;
    MaskItem* next = nullptr;
};
