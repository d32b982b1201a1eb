#pragma once

// One wanted file-name extension of a scan: upper case, without the dot,
// NUL-padded. The list lives in GlobalApp and only BuildExtensionList rebuilds it.
struct ExtensionItem {
    ExtensionItem* next = nullptr;
    char extension[32] = {};
};
