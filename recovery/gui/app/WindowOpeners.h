#pragma once
#include <QObject>

class CreateImage;
class LoadImageWindow;
class LoadScanWindow;
class QMainWindow;
class SearchLostVolume;

// The hand-overs to the windows that several windows open. Each opener calls
// the one function of the window it opens, so the window starts the same way
// whichever window the user came from: `from` is hidden and the opened window
// takes its place, filled and with its deep-scan switch off.

// A new saved-scan window with its list of saved scans.
LoadScanWindow* OpenLoadScanWindow(QMainWindow* from);
// A new image window with its list of images.
LoadImageWindow* OpenLoadImageWindow(QMainWindow* from);
// The program's imaging window, with no source chosen and a fresh drive tree
// (null when the program has none).
CreateImage* OpenCreateImageWindow(QMainWindow* from);

// Puts a new lost-volume window in the program's one place for it; the old one
// is disconnected and deleted later.
SearchLostVolume* ReplaceLostVolumeWindow();
// Shows the lost-volume window in the place of `from`, its switch off and
// hidden until a volume is chosen. The caller fills its list.
void ShowLostVolumeWindow(QMainWindow* from, SearchLostVolume* window);

// Going back from `opened` shows `from` again.
template <class Opened, class From>
Opened* ReturningTo(Opened* opened, From* from)
{
    if (opened)
        QObject::connect(opened, &Opened::OnGoBack, from, &From::OnThisPage, Qt::UniqueConnection);
    return opened;
}
