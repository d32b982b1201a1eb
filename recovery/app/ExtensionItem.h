#pragma once

// One wanted extension of the current scan: upper case, without the dot, zero-terminated.
struct ExtensionItem {
    ExtensionItem* pNext = nullptr;
    char szExtension[32] = {};
};
