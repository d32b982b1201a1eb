#pragma once

class QMainWindow;
class ScanResults;

// Hands over from `from` to `results`: hides `from`, starts the scan the user
// chose on the deep-scan switch of `from` (quick without one) of the current
// volume or image, not a disc, and shows the results window where `from` was.
void StartScanFrom(QMainWindow* from, ScanResults* results);
