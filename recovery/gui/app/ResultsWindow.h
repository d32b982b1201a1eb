#pragma once

class ScanResults;

// Puts a fresh results window with its scan page in the program's one place for
// it; the old one is disconnected, prepared and deleted later. The caller
// connects the new window's way back.
ScanResults* ReplaceResultsWindow();
